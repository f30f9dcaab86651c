#pragma once

#include <glib.h>

#include "wait.h"

namespace kevo::e2e {

// For tests that run the host in their own process: waits for `condition`
// while running the event loop, as the shell's own loop would.
inline bool pump_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  return wait_until(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return condition();
      },
      timeout, std::chrono::milliseconds(5));
}

}  // namespace kevo::e2e
