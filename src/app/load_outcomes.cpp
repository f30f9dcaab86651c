/*
 * Tracks main's loads in a few flags and answers, for each finish, whether to hand off. Calls must
 * follow the order of the loads, since failed() can arm a skip that the next finished() uses up.
 */
#include "app/load_outcomes.h"

#include <algorithm>
#include <utility>

#include "app/offline_page.h"

namespace kevo::app {

void LoadOutcomes::started(std::string_view url) {
  if (!is_builtin_page(url)) attempt_ = true;
}

void LoadOutcomes::failed(LoadFailureClass failure) {
  attempt_ = false;
  restoring_ = false;
  switch (failure) {
    case LoadFailureClass::NoConnection:
    case LoadFailureClass::SecureConnection:
      offline_ = true;
      stopped_ = false;
      // The engine still reports the failed load as finished; the offline
      // page's own finish is the one that counts.
      skip_next_finish_ = true;
      break;
    case LoadFailureClass::Superseded:
      // While offline, the replaced load's finish is skipped too; a skip already armed stays.
      skip_next_finish_ = skip_next_finish_ || offline_;
      break;
    case LoadFailureClass::Other:
      break;
  }
}

void LoadOutcomes::restoring() {
  restoring_ = true;
}

void LoadOutcomes::stopped() {
  offline_ = true;
  stopped_ = true;
}

HandOff LoadOutcomes::finished(std::string_view url) {
  if (skip_next_finish_) {
    skip_next_finish_ = false;
    return HandOff::No;
  }
  // Read and cleared together, so one restore mark covers one counted finish.
  const bool restoring = std::exchange(restoring_, false);
  if (is_builtin_page(url)) {
    if (handed_off_) return HandOff::No;
    handed_off_ = true;
    return HandOff::Yes;
  }
  attempt_ = false;
  offline_ = false;
  stopped_ = false;
  if (restoring && handed_off_) return HandOff::No;
  handed_off_ = true;
  return HandOff::Yes;
}

std::chrono::seconds retry_delay(unsigned failures) {
  constexpr unsigned kDoublings = 5;  // 1, 2, 4, 8, 16
  // Zero is treated as one. Three failures give step 2 and 1 << 2 = 4 s; six give step 5 and the
  // fixed 30 s.
  const unsigned step = std::max(failures, 1u) - 1;
  if (step >= kDoublings) return std::chrono::seconds(30);
  return std::chrono::seconds(1u << step);
}

}  // namespace kevo::app
