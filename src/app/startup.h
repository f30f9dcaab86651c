#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/context.h"
#include "base/result.h"

namespace kevo::app {

// What the command line asks of the shell, for tiling window managers and
// scripts: `kevo-desktop --next`.
enum class LaunchAction { None, PlayPause, Next, Previous, ToggleWindow, Show, Help };

// The first of our options among the arguments after the program's own
// entry; None when there is none (any other argument means nothing here).
[[nodiscard]] LaunchAction launch_action(const std::vector<std::string>& argv);

// Printed by --help.
[[nodiscard]] std::string_view launch_help();

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB stack
// and waits for it; the main thread's own stack is never used for it.
[[nodiscard]] Result<host::Context> build_context_on_thread(std::function<host::Context()> build);

}  // namespace kevo::app
