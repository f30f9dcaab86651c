#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace kevo::update {

// What the application-image runtime needs to start a file, checked before
// the file may replace the image: an ELF file marked with "AI" and 0x02 at
// byte 8, followed, at the end of everything its ELF headers describe, by a
// SquashFS superblock. A signed file that is anything else would leave the
// user with a program that cannot start.
[[nodiscard]] Result<void> check_application_image(const std::filesystem::path& file);

// Where the SquashFS image of an application image starts: the end of its
// ELF header, program and section header tables, segments and sections (as
// the runtime computes it). Fails for a file that is not a 64-bit
// little-endian ELF file or whose tables point past its end.
[[nodiscard]] Result<std::uint64_t> squashfs_offset(const std::filesystem::path& file);

}  // namespace kevo::update
