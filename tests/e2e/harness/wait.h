#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kevo::e2e {

using namespace std::chrono_literals;

// Polls `condition` until it holds or `timeout` passes. Tests wait on a
// condition with a bound, never on a bare sleep.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 10s,
                       std::chrono::milliseconds step = 20ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace kevo::e2e
