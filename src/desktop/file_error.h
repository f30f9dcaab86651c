/*
 * Formats failed file-system calls as one kind of error, from either an error code or a raw errno
 * value.
 */
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace kevo::desktop {

// "cannot <action> '<path>': <reason>", the text of a failed file-system call.
[[nodiscard]] inline std::unexpected<Error> file_error(std::string_view action,
                                                       const std::filesystem::path& path,
                                                       std::error_code reason) {
  return fail("cannot " + std::string(action) + " '" + path.string() + "': " + reason.message());
}

// ENOENT for removing `/a/b` reads "cannot remove '/a/b': No such file or directory". The value is
// a parameter so that callers can save errno before other calls overwrite it.
[[nodiscard]] inline std::unexpected<Error> file_error(std::string_view action,
                                                       const std::filesystem::path& path,
                                                       int errno_value) {
  return file_error(action, path, std::error_code(errno_value, std::generic_category()));
}

}  // namespace kevo::desktop
