#pragma once

#include <chrono>

namespace kevo::app {

// The wait before the next automatic attempt to reach the frontend, after
// `failures` failed attempts in a row (1 or more): 1, 2, 4, 8 and 16 s, then
// every 30 s.
[[nodiscard]] std::chrono::seconds retry_delay(unsigned failures);

}  // namespace kevo::app
