#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kevo::app {

// What the command line asks of the shell, for tiling window managers and
// scripts: `kevo-desktop --next`.
enum class LaunchAction { None, PlayPause, Next, Previous, ToggleWindow, Show, Help };

// The first of our options among the arguments after the program's own
// entry; None when there is none (any other argument means nothing here).
[[nodiscard]] LaunchAction launch_action(const std::vector<std::string>& argv);

// Printed by --help.
[[nodiscard]] std::string_view launch_help();

}  // namespace kevo::app
