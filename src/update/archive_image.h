#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/result.h"

namespace kevo::update {

// A release that starts with the gzip magic and the deflate method byte is a
// gzip-compressed tar archive; anything else is the image itself.
[[nodiscard]] bool is_gzip_archive(std::span<const std::uint8_t> download);

// What an archive may make the installer write: a few hundred bytes of
// gzip can announce, or inflate to, gigabytes.
struct UnpackLimits {
  std::uint64_t max_bytes = std::uint64_t{512} << 20;
  // Asked with the entry's recorded size before anything is written.
  std::function<Result<void>(std::uint64_t bytes)> free_space = [](std::uint64_t) {
    return Result<void>{};
  };
};

// Unpacks the first readable regular-file entry whose name has the extension
// "AppImage" from the archive file at `archive` into `destination`, a new
// file, with the entry's permission bits (at most 0777) and modification
// time. No path from the archive is used to decide where anything is
// written. A sparse entry, or one recorded or found to be larger than the
// limit, is refused.
[[nodiscard]] Result<void> unpack_appimage(const std::filesystem::path& archive,
                                           const std::filesystem::path& destination,
                                           const UnpackLimits& limits = {});

}  // namespace kevo::update
