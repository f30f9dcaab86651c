#include "update/installer.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "update/archive_image.h"
#include "update/file_status.h"
#include "update/image_swap.h"
#include "update/image_writer.h"
#include "update/os_error.h"

namespace kevo::update {
namespace {

constexpr std::string_view kStagedName = "new_app.AppImage";
constexpr std::string_view kBackupName = "current_app.AppImage";

// A symbolic link at the image path is followed: the file it names is
// replaced, and the link, perhaps made by the user, keeps pointing at it.
Result<std::filesystem::path> resolve_image(const std::filesystem::path& image) {
  struct stat info {};
  if (::lstat(image.c_str(), &info) != 0) return fail_errno();
  if (!S_ISLNK(info.st_mode)) return image;
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(image.c_str(), nullptr), &::free);
  if (!resolved) return fail_errno();
  return std::filesystem::path(resolved.get());
}

Result<void> stage_plain_image(std::span<const std::uint8_t> release,
                               const std::filesystem::path& staged, mode_t old_mode) {
  auto writer = ImageWriter::create(staged);
  if (!writer) return std::unexpected(writer.error());
  if (auto written = writer->write(release); !written) return written;
  return writer->finish(old_mode & 0777);
}

}  // namespace

Result<void> install_appimage(const std::filesystem::path& image,
                              std::span<const std::uint8_t> release,
                              const WorkingDirInputs& locations, const InstallProgress& progress) {
  auto target = resolve_image(image);
  if (!target) return std::unexpected(target.error());
  auto old_image = file_status(*target);
  if (!old_image) return std::unexpected(old_image.error());

  const auto candidates = working_dir_candidates(locations, *target);
  auto dir = create_working_dir(candidates, old_image->location);
  if (!dir) return std::unexpected(dir.error());

  const std::filesystem::path staged = dir->path() / kStagedName;
  report_stage(progress, InstallStage::Writing);
  auto written = is_gzip_archive(release) ? unpack_appimage(release, staged)
                                          : stage_plain_image(release, staged, old_image->mode);
  if (!written) return written;

  auto swapped = swap_in_image(*target, staged, dir->path() / kBackupName, *dir, progress);
  if (!swapped) return swapped;
  report_stage(progress, InstallStage::CleaningUp);
  return {};  // dropping `dir` removes it with the old image
}

}  // namespace kevo::update
