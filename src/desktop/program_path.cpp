/*
 * Picks the path to launch: a usable APPIMAGE value wins, and otherwise the link `/proc/self/exe`
 * is read.
 */
#include "desktop/program_path.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kevo::desktop {
namespace {

bool valid_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

Result<std::string> program_path(const char* appimage_variable) {
  // An APPIMAGE value that is not valid UTF-8 is passed over rather than reported, so the lookup
  // below still gets its chance.
  if (appimage_variable != nullptr && *appimage_variable != '\0' && valid_utf8(appimage_variable)) {
    return appimage_variable;
  }
  std::error_code error;
  // The overload taking an error code does not throw on a failed read, so the failure can be
  // returned as a result.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  std::string text = executable.string();
  if (!valid_utf8(text)) return fail("the running program's path is not valid UTF-8");
  return text;
}

Result<std::string> program_path_from_environment() {
  return program_path(std::getenv("APPIMAGE"));
}

}  // namespace kevo::desktop
