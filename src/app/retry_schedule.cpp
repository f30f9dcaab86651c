/*
 * Turns a count of consecutive failures into a doubling delay with a fixed ceiling.
 */
#include "app/retry_schedule.h"

#include <algorithm>

namespace kevo::app {

std::chrono::seconds retry_delay(unsigned failures) {
  constexpr unsigned kDoublings = 5;  // 1, 2, 4, 8, 16
  // Zero counts as one failure, so the unsigned subtraction cannot wrap; three failures give step
  // 2 and 1 << 2 = 4 s.
  const unsigned step = std::max(failures, 1u) - 1;
  if (step >= kDoublings) return std::chrono::seconds(30);
  return std::chrono::seconds(1u << step);
}

}  // namespace kevo::app
