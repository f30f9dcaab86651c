#pragma once

#include <chrono>
#include <string_view>

#include "app/load_failure.h"

namespace kevo::app {

enum class HandOff { Yes, No };

// Follows main's top-level loads and decides which finished loads run the
// hand-off steps. Every finished document of the frontend does; a failed
// attempt to reach it, and the shell's own pages shown instead, do only
// while no hand-off has happened yet, so a user who hid main while the
// service was away is not pulled back by each retry.
class LoadOutcomes {
 public:
  void started(std::string_view url);
  void failed(LoadFailureClass failure);
  // The crash recovery reloads what main showed: its finish restores, it
  // does not hand off again.
  void restoring();
  // The shell shows its "stopped responding" page: off line until the
  // frontend loads again, with no automatic attempts.
  void stopped();
  [[nodiscard]] HandOff finished(std::string_view url);

  // Main shows the offline page (or is about to) instead of the frontend.
  [[nodiscard]] bool offline() const { return offline_; }
  [[nodiscard]] bool stopped_responding() const { return stopped_; }
  // The next finish is the engine's report of the failed load.
  [[nodiscard]] bool finishing_failure() const { return skip_next_finish_; }
  // A load of the frontend has started and not ended yet.
  [[nodiscard]] bool attempt_running() const { return attempt_; }

 private:
  bool handed_off_ = false;
  bool offline_ = false;
  bool stopped_ = false;
  bool attempt_ = false;
  bool skip_next_finish_ = false;
  bool restoring_ = false;
};

// The wait before the next automatic attempt to reach the frontend, after
// `failures` failed attempts in a row (1 or more): 1, 2, 4, 8 and 16 s, then
// every 30 s.
[[nodiscard]] std::chrono::seconds retry_delay(unsigned failures);

}  // namespace kevo::app
