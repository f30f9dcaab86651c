#pragma once

#include <string>

#include "host/result.h"

namespace kevo::desktop {

// The program a login launch should start: `appimage_variable` (the value of APPIMAGE, null when
// unset), which the application image's launcher sets to the image file's own path, when it is
// set, not empty and valid UTF-8; otherwise the path of the running executable. Fails when that
// path cannot be read or is not valid UTF-8, since a desktop entry holds UTF-8 text only.
[[nodiscard]] Result<std::string> program_path(const char* appimage_variable);

// The same, reading APPIMAGE from the process environment.
[[nodiscard]] Result<std::string> program_path_from_environment();

}  // namespace kevo::desktop
