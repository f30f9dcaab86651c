#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/result.h"
#include "update/file_status.h"
#include "update/working_dir.h"

namespace kevo::update {

// The steps of an installation, reported as each one begins.
enum class InstallStage {
  Writing,      // the new image is being written into the working directory
  BackupTaken,  // the old image is also at the backup path; the new one goes in next
  CleaningUp,   // the new image is in place; the working directory is being removed
};

// Must not throw: it runs while the old image may be only at the backup path.
using InstallProgress = std::function<void(InstallStage)>;

// Calls `progress`, if any. A throwing callback ends the process here rather
// than unwinding through a half-done replacement.
inline void report_stage(const InstallProgress& progress, InstallStage stage) noexcept {
  if (progress) progress(stage);
}

// One replacement of the application image, from the working directory made
// for it to the swap. The release is staged in the working directory (on the
// image's file system) as it arrives; only once it is whole and verified
// does complete() put the new image in place:
//
// The new image is written and flushed in a private working directory on the
// image's file system first, then renamed over `image`, so the path always
// holds the whole old or the whole new image. Every failure leaves the old
// image at `image`, unless putting it back failed: then the working directory
// with the old image is kept and its place is written to standard error.
// Dropping an installation that was not completed removes the working
// directory with the staged release; the image is never touched.
// A symbolic link at `image` is followed: the file it points to is replaced.
class ImageInstallation {
 public:
  // Resolves the image, reads its status and makes the working directory.
  [[nodiscard]] static Result<ImageInstallation> begin(const std::filesystem::path& image,
                                                       const WorkingDirInputs& locations);

  // Where the release is to be written (a new file, see ImageWriter).
  [[nodiscard]] std::filesystem::path staging_path() const;

  // Fails when the working directory's file system has less room than `bytes`.
  [[nodiscard]] Result<void> require_free_space(std::uint64_t bytes) const;

  // Puts the fully written staging file in place: a gzip-compressed tar
  // archive is unpacked (at most `max_unpacked_bytes`), a plain image gets
  // the old image's permission bits. Either must be an application image
  // (check_application_image) before it may replace the old one.
  [[nodiscard]] Result<void> complete(std::uint64_t max_unpacked_bytes,
                                      const InstallProgress& progress = {});

 private:
  ImageInstallation(std::filesystem::path target, FileStatus old_image, WorkingDir dir)
      : target_(std::move(target)), old_image_(old_image), dir_(std::move(dir)) {}

  std::filesystem::path target_;
  FileStatus old_image_;
  WorkingDir dir_;
};

}  // namespace kevo::update
