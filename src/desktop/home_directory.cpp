/*
 * Finds the home and configuration folders, trying the environment values first and the user
 * database only when they give no answer. A failed home lookup is passed on by
 * config_home_directory.
 */
#include "desktop/home_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace kevo::desktop {

Result<std::filesystem::path> home_directory(const char* home_variable) {
  if (home_variable != nullptr && *home_variable != '\0') return home_variable;

  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // The suggested size is only a hint; entries with long fields need a larger buffer.
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (1u << 20)) {
    // From 1024 bytes, ten doublings reach the limit of 1 MiB; that size is still tried once, and
    // a further ERANGE ends the loop as an error.
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) {
    // getpwuid_r returns 0 with a null result when the user simply has no entry, so that case
    // needs its own text.
    const std::string reason =
        error != 0 ? std::generic_category().message(error) : "no entry for the user";
    return fail(
        "cannot find the home folder: HOME is not set and the user database has no "
        "answer (" +
        reason + ")");
  }
  if (entry.pw_dir == nullptr || *entry.pw_dir == '\0') {
    return fail("cannot find the home folder: HOME is not set and the user has none");
  }
  // pw_dir points into the local buffer; the path returned is its own copy.
  return entry.pw_dir;
}

Result<std::filesystem::path> home_directory_from_environment() {
  return home_directory(std::getenv("HOME"));
}

Result<std::filesystem::path> config_home_directory(const char* xdg_config_home, const char* home) {
  if (xdg_config_home != nullptr && *xdg_config_home == '/') return xdg_config_home;
  auto home_folder = home_directory(home);
  if (!home_folder) return std::unexpected(home_folder.error());
  return *home_folder / ".config";
}

}  // namespace kevo::desktop
