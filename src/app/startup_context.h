#pragma once

#include <functional>

#include "host/context.h"
#include "host/result.h"

namespace kevo::app {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB stack
// and waits for it; the main thread's own stack is never used for it.
[[nodiscard]] Result<host::Context> build_context_on_thread(std::function<host::Context()> build);

}  // namespace kevo::app
