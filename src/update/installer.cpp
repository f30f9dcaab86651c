/*
 * Replaces an application image with a release staged beside it. begin() settles which file is
 * replaced, records its status and creates the working directory; the caller then writes the
 * release to staging_path() and calls complete(). There the first bytes decide between unpacking
 * an archive and using the file as it is, and both routes end in one checked file under the staged
 * name, which is swapped in. Errors return early, leaving cleanup to the working directory object
 * the installation owns.
 */
#include "update/installer.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <memory>
#include <span>

#include "system/unique_fd.h"
#include "update/archive_image.h"
#include "update/image_format.h"
#include "update/image_swap.h"
#include "update/os_error.h"

namespace kevo::update {
namespace {

constexpr std::string_view kDownloadName = "download";
constexpr std::string_view kStagedName = "new_app.AppImage";
constexpr std::string_view kBackupName = "current_app.AppImage";

// A symbolic link at the image path is followed: the file it names is
// replaced, and the link, perhaps made by the user, keeps pointing at it.
Result<std::filesystem::path> resolve_image(const std::filesystem::path& image) {
  struct stat info {};
  if (::lstat(image.c_str(), &info) != 0) return fail_errno();
  if (!S_ISLNK(info.st_mode)) return image;
  // With a null buffer realpath allocates the result, hence free as the deleter. It follows a
  // whole chain of links and fails if the last one points at nothing.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(image.c_str(), nullptr), &::free);
  if (!resolved) return fail_errno();
  return std::filesystem::path(resolved.get());
}

// The first bytes of the staged file, to tell an archive from an image.
Result<bool> staged_is_gzip(const std::filesystem::path& path) {
  system::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail_errno();
  std::uint8_t head[3] = {};
  const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
  if (got < 0) return fail_errno();
  // A file shorter than three bytes gives a shorter span, so the zeros that pad `head` are never
  // examined.
  return is_gzip_archive(std::span(head, static_cast<std::size_t>(got)));
}

// The plain image keeps the old image's permission bits, durably, before
// the rename makes it the image.
Result<void> give_mode(const std::filesystem::path& path, mode_t mode) {
  system::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail_errno();
  if (::fchmod(fd.get(), mode) != 0) return fail_errno();
  // fsync covers the file's contents as well as its mode, so data written earlier with
  // Flush::Later reaches the disk here.
  if (::fsync(fd.get()) != 0) return fail_errno();
  return {};
}

}  // namespace

Result<ImageInstallation> ImageInstallation::begin(const std::filesystem::path& image,
                                                   const WorkingDirInputs& locations) {
  // Everything below uses the resolved path, since a link may sit on a different file system from
  // the file it names.
  auto target = resolve_image(image);
  if (!target) return std::unexpected(target.error());
  auto old_image = file_status(*target);
  if (!old_image) return std::unexpected(old_image.error());
  const auto candidates = working_dir_candidates(locations, *target);
  auto dir = create_working_dir(candidates, old_image->location);
  if (!dir) return std::unexpected(dir.error());
  return ImageInstallation(std::move(*target), *old_image, std::move(*dir));
}

std::filesystem::path ImageInstallation::staging_path() const {
  return dir_.path() / kDownloadName;
}

Result<void> ImageInstallation::require_free_space(std::uint64_t bytes) const {
  struct statvfs info {};
  if (::statvfs(dir_.path().c_str(), &info) != 0) return fail_errno();
  // f_bavail counts blocks of f_frsize bytes open to unprivileged users: 1000 blocks of 4096 give
  // 4096000 bytes, and a request for exactly that passes.
  const std::uint64_t available = std::uint64_t{info.f_bavail} * info.f_frsize;
  if (bytes > available) {
    return fail("not enough free space for the update in " + dir_.path().parent_path().string() +
                ": " + std::to_string(bytes) + " bytes needed, " + std::to_string(available) +
                " available");
  }
  return {};
}

Result<void> ImageInstallation::complete(std::uint64_t max_unpacked_bytes,
                                         const InstallProgress& progress) {
  const std::filesystem::path download = staging_path();
  const std::filesystem::path staged = dir_.path() / kStagedName;
  report_stage(progress, InstallStage::Writing);
  auto archive = staged_is_gzip(download);
  if (!archive) return std::unexpected(archive.error());
  if (*archive) {
    const UnpackLimits limits{
        .max_bytes = max_unpacked_bytes,
        .free_space = [this](std::uint64_t bytes) { return require_free_space(bytes); },
    };
    if (auto unpacked = unpack_appimage(download, staged, limits); !unpacked) return unpacked;
    if (auto image = check_application_image(staged); !image) return image;
  } else {
    if (auto image = check_application_image(download); !image) return image;
    // The mask drops the file type, setuid, setgid and sticky bits: 0104755 becomes 0755.
    if (auto moded = give_mode(download, old_image_.mode & 0777); !moded) return moded;
    if (::rename(download.c_str(), staged.c_str()) != 0) return fail_errno();
  }
  // `dir_` is passed along because the swap changes its cleanup mark, which must be Keep while the
  // backup may be the only old image.
  auto swapped = swap_in_image(target_, staged, dir_.path() / kBackupName, dir_, progress);
  if (!swapped) return swapped;
  report_stage(progress, InstallStage::CleaningUp);
  return {};  // dropping `dir_` removes it with the old image
}

}  // namespace kevo::update
