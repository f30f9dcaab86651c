#pragma once

#include <filesystem>

#include "host/result.h"

namespace kevo::desktop {

// The user's home folder: `home_variable` (the value of HOME, null when unset) when it is set and
// not empty, otherwise the home folder the user database gives for the process's real user.
[[nodiscard]] Result<std::filesystem::path> home_directory(const char* home_variable);

// The same, reading HOME from the process environment.
[[nodiscard]] Result<std::filesystem::path> home_directory_from_environment();

}  // namespace kevo::desktop
