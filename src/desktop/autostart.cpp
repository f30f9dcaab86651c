/*
 * Turns a name, a configuration folder and a program path into a desktop entry file that can be
 * written, looked for and removed. Both derivations are kept as results, so a failure met at
 * construction surfaces when enable or disable is called. Whether launch at login is on is not
 * cached: is_enabled looks at the file system on every call.
 */
#include "desktop/autostart.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "desktop/autostart_entry.h"
#include "desktop/file_error.h"
#include "desktop/replace_file.h"
#include "system/program_path.h"
#include "system/user_directories.h"

namespace kevo::desktop {
namespace {

bool valid_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// With `/home/u/.config` and the name `app` this gives `/home/u/.config/autostart/app.desktop`; a
// failed folder lookup is passed through unchanged.
Result<std::filesystem::path> entry_file_in(const Result<std::filesystem::path>& config_home,
                                            std::string_view name) {
  if (!config_home) return std::unexpected(config_home.error());
  return *config_home / "autostart" / autostart_file_name(name);
}

// One level only: a missing configuration folder is left alone and reported.
Result<> ensure_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return {};
  // Saved at once, because the is_directory call below may change errno.
  const int error = errno;
  std::error_code ignored;
  // EEXIST is also what mkdir reports when a plain file has the name, so only a directory counts
  // as success.
  if (error == EEXIST && std::filesystem::is_directory(folder, ignored)) return {};
  return file_error("create the folder", folder, error);
}

}  // namespace

Result<std::string> program_path(const char* appimage_variable) {
  const bool names_the_image =
      appimage_variable != nullptr && *appimage_variable != '\0' && valid_utf8(appimage_variable);
  auto path = system::program_path(names_the_image ? appimage_variable : nullptr);
  if (path && !valid_utf8(*path)) return fail("the running program's path is not valid UTF-8");
  return path;
}

// The entry file is built from name_, not from the parameter, which has been moved from by then;
// this relies on name_ being declared before entry_file_.
Autostart::Autostart(std::string name, Result<std::filesystem::path> config_home,
                     Result<std::string> program_path, std::vector<std::string> extra_arguments)
    : name_(std::move(name)),
      program_path_(std::move(program_path)),
      extra_arguments_(std::move(extra_arguments)),
      entry_file_(entry_file_in(config_home, name_)) {}

Autostart Autostart::from_environment(std::string name, std::vector<std::string> extra_arguments) {
  return Autostart(
      std::move(name),
      system::config_home_directory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
      program_path(std::getenv("APPIMAGE")), std::move(extra_arguments));
}

bool Autostart::is_enabled() const {
  if (!entry_file_) return false;
  std::error_code ignored;
  return std::filesystem::exists(*entry_file_, ignored);
}

Result<> Autostart::enable() const {
  // Both stored results are checked before anything touches the disk, so a failed derivation
  // leaves no empty folder behind.
  if (!entry_file_) return std::unexpected(entry_file_.error());
  if (!program_path_) return std::unexpected(program_path_.error());
  const std::string content = autostart_entry_content(name_, *program_path_, extra_arguments_);
  if (auto made = ensure_folder(entry_file_->parent_path()); !made) return made;
  return replace_file(*entry_file_, content);
}

Result<> Autostart::disable() const {
  if (!entry_file_) return std::unexpected(entry_file_.error());
  if (!is_enabled()) return {};
  if (::unlink(entry_file_->c_str()) != 0) {
    const int error = errno;
    if (error == ENOENT) return {};  // removed by someone else meanwhile
    return file_error("remove", *entry_file_, error);
  }
  return {};
}

}  // namespace kevo::desktop
