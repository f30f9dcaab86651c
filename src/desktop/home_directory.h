#pragma once

#include <filesystem>

#include "host/result.h"

namespace kevo::desktop {

// The user's home folder: `home_variable` (the value of HOME, null when unset) when it is set and
// not empty, otherwise the home folder the user database gives for the process's real user.
[[nodiscard]] Result<std::filesystem::path> home_directory(const char* home_variable);

// The same, reading HOME from the process environment.
[[nodiscard]] Result<std::filesystem::path> home_directory_from_environment();

// The user's configuration folder: `xdg_config_home` (the value of XDG_CONFIG_HOME, null when
// unset) when it is an absolute path, otherwise `.config` in the home folder (`home` as for
// home_directory). A relative value is ignored, as the desktop session ignores it.
[[nodiscard]] Result<std::filesystem::path> config_home_directory(const char* xdg_config_home,
                                                                  const char* home);

}  // namespace kevo::desktop
