/*
 * Finds the user's home and per-user base folders from values the caller passes in, falling back
 * on the user database. An absolute variable value is taken first, then a folder below the home.
 * The functions build on each other: config_home_directory asks home_directory, which asks
 * user_database_home only when it got no usable value.
 */
#include "system/user_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace kevo::system {
namespace {

constexpr const char* below_home(BaseDirectory base) {
  switch (base) {
    case BaseDirectory::Config:
      return ".config";
    case BaseDirectory::Data:
      return ".local/share";
    case BaseDirectory::Cache:
      return ".cache";
  }
  return "";
}

}  // namespace

Result<std::filesystem::path> user_database_home() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no figure, so the buffer then starts at 1024 bytes. Ten doublings
  // reach 1048576, where the loop stops even if the answer is still ERANGE.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // The suggested size is only a hint; entries with long fields need a larger buffer.
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) {
    const std::string reason =
        error != 0 ? std::generic_category().message(error) : "no entry for the user";
    return fail("the user database has no answer (" + reason + ")");
  }
  if (entry.pw_dir == nullptr || *entry.pw_dir == '\0') return fail("the user has none");
  // pw_dir points into the local buffer, so the path must copy the text before this function
  // returns.
  return entry.pw_dir;
}

Result<std::filesystem::path> home_directory(const char* home_variable) {
  if (home_variable != nullptr && *home_variable != '\0') return home_variable;
  auto home = user_database_home();
  if (!home) return fail("cannot find the home folder: HOME is not set and " + home.error().text);
  return home;
}

std::optional<std::filesystem::path> absolute_directory(const char* value) {
  if (value != nullptr && *value == '/') return value;
  return std::nullopt;
}

std::optional<std::filesystem::path> base_directory(BaseDirectory base, const char* xdg_value,
                                                    const char* home) {
  if (auto folder = absolute_directory(xdg_value)) return folder;
  if (home != nullptr && *home != '\0') return std::filesystem::path(home) / below_home(base);
  return std::nullopt;
}

Result<std::filesystem::path> config_home_directory(const char* xdg_config_home, const char* home) {
  if (auto folder = absolute_directory(xdg_config_home)) return *folder;
  auto home_folder = home_directory(home);
  if (!home_folder) return std::unexpected(home_folder.error());
  // Dereferencing holds because home_directory succeeds only with a non-empty path, and
  // base_directory then has a value: "/home/ada" gives "/home/ada/.config".
  return *base_directory(BaseDirectory::Config, nullptr, home_folder->c_str());
}

}  // namespace kevo::system
