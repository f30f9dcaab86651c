#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "host/result.h"

namespace kevo::update {

// A release that starts with the gzip magic and the deflate method byte is a
// gzip-compressed tar archive; anything else is the image itself.
[[nodiscard]] bool is_gzip_archive(std::span<const std::uint8_t> download);

// Unpacks the first readable regular-file entry whose name has the extension
// "AppImage" into `destination`, a new file, with the entry's permission bits
// (at most 0777) and modification time. No path from the archive is used to
// decide where anything is written.
[[nodiscard]] Result<void> unpack_appimage(std::span<const std::uint8_t> archive,
                                           const std::filesystem::path& destination);

}  // namespace kevo::update
