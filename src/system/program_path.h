#pragma once

#include <string>

#include "base/result.h"

namespace kevo::system {

// The path of the running executable, as the kernel gives it. Read it at start: once the file
// is replaced, the kernel's answer no longer names a file that exists.
[[nodiscard]] Result<std::string> running_executable();

// The file that starts this program: `image` (the application image's file, which the image's
// runtime puts in APPIMAGE; null when there is none) or else the running executable.
[[nodiscard]] Result<std::string> program_path(const char* image);

}  // namespace kevo::system
