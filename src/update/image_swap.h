#pragma once

#include <filesystem>

#include "base/result.h"
#include "update/installer.h"
#include "update/working_dir.h"

namespace kevo::update {

// Puts the fully written `staged` file (in `dir`) at `image`, keeping the old
// image at `backup` (also in `dir`) until the new one is in place.
//
// Normally the old image is hard-linked to the backup and the new file is
// renamed over the image path: the path holds the whole old or the whole new
// image at every moment, whatever happens to the process. Where the file
// system refuses the hard link, the old image is moved to the backup first
// and moved back if the new one cannot be put in its place.
//
// On failure the old image is back at `image`, unless moving it back failed:
// then the text is that of the failed move back, and `dir` is marked to be
// kept because the backup is the only copy left.
[[nodiscard]] Result<void> swap_in_image(const std::filesystem::path& image,
                                         const std::filesystem::path& staged,
                                         const std::filesystem::path& backup, WorkingDir& dir,
                                         const InstallProgress& progress);

}  // namespace kevo::update
