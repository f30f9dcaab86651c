#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace kevo::system {

// The home folder the user database gives for the process's real user.
[[nodiscard]] Result<std::filesystem::path> user_database_home();

// The user's home folder: `home_variable` (the value of HOME, null when unset) when it is set and
// not empty, otherwise user_database_home().
[[nodiscard]] Result<std::filesystem::path> home_directory(const char* home_variable);

// `value` (of an XDG base-directory variable, null when unset) when it names an absolute path.
// The XDG rules ignore a relative or empty value, as the desktop session does.
[[nodiscard]] std::optional<std::filesystem::path> absolute_directory(const char* value);

// The user base folders of the XDG rules and where they are when their variable gives none.
enum class BaseDirectory {
  Config,  // XDG_CONFIG_HOME, else ~/.config
  Data,    // XDG_DATA_HOME, else ~/.local/share
  Cache,   // XDG_CACHE_HOME, else ~/.cache
};

// `xdg_value` (the base's variable, null when unset) when it names an absolute path, otherwise
// the base's folder in `home` when `home` is set and not empty. Nothing when neither holds.
[[nodiscard]] std::optional<std::filesystem::path> base_directory(BaseDirectory base,
                                                                  const char* xdg_value,
                                                                  const char* home);

// The configuration folder: `xdg_config_home` when it names an absolute path, otherwise
// `.config` in home_directory(`home`).
[[nodiscard]] Result<std::filesystem::path> config_home_directory(const char* xdg_config_home,
                                                                  const char* home);

}  // namespace kevo::system
