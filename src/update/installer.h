#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "host/result.h"
#include "update/install_progress.h"
#include "update/working_dir.h"

namespace kevo::update {

// Replaces the application image at `image` with a verified release held in
// memory: the image itself, or a gzip-compressed tar archive holding it.
//
// The new image is written and flushed in a private working directory on the
// image's file system first, then renamed over `image`, so the path always
// holds the whole old or the whole new image. Every failure leaves the old
// image at `image`, unless putting it back failed: then the working directory
// with the old image is kept and its place is written to standard error.
// A symbolic link at `image` is followed: the file it points to is replaced.
[[nodiscard]] Result<void> install_appimage(const std::filesystem::path& image,
                                            std::span<const std::uint8_t> release,
                                            const WorkingDirInputs& locations,
                                            const InstallProgress& progress = {});

}  // namespace kevo::update
