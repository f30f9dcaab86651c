#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace kevo::controls {

// The tray icon's folder: inside the user's runtime directory when
// XDG_RUNTIME_DIR names an absolute path, otherwise in the temporary
// directory, where the user id keeps users apart.
[[nodiscard]] std::filesystem::path tray_icon_folder(const std::optional<std::string>& runtime_dir,
                                                     const std::filesystem::path& temp_dir,
                                                     std::string_view identifier, uid_t uid);

// Makes `folder` a directory only this user can enter (mode 0700): creates
// it (one level), or accepts an existing directory owned by this user and
// tightens its mode. A symbolic link, a file, or a directory of another
// user in its place is refused, so nothing is ever written through a name
// someone else prepared.
[[nodiscard]] Result<> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace kevo::controls
