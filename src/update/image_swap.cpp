#include "update/image_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "system/unique_fd.h"
#include "update/os_error.h"

namespace kevo::update {
namespace {

// File systems without hard links (FAT, some network and FUSE file systems)
// and the kernel's protected_hardlinks rule answer with one of these.
bool hard_link_refused(int error_number) {
  switch (error_number) {
    case EPERM:
    case EXDEV:
    case EMLINK:
    case ENOSYS:
    case EOPNOTSUPP:
      return true;
    default:
      return false;
  }
}

// Makes the renames in `folder` durable. A file system that cannot sync a
// directory says EINVAL; its renames are as durable as it can make them.
int sync_directory(const std::filesystem::path& folder) {
  system::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

// The old image is at `backup` only; put it back. Returns the text to report.
std::unexpected<Error> restore(const std::filesystem::path& image,
                               const std::filesystem::path& backup, WorkingDir& dir, int failure) {
  if (::rename(backup.c_str(), image.c_str()) == 0) {
    dir.set_cleanup(Cleanup::Remove);
    return fail_os(failure);
  }
  const int restore_failure = errno;
  // Nothing but this message tells the user where the old image went; the
  // program installs no log output.
  ::fprintf(stderr,
            "kevo-desktop: the update failed and the previous application image could not be "
            "put back at %s (%s); it was kept at %s\n",
            image.c_str(), os_error_text(restore_failure).c_str(), backup.c_str());
  return fail_os(restore_failure);
}

Result<void> swap_by_link(const std::filesystem::path& image, const std::filesystem::path& staged,
                          const std::filesystem::path& backup, WorkingDir& dir,
                          const InstallProgress& progress) {
  report_stage(progress, InstallStage::BackupTaken);
  if (::rename(staged.c_str(), image.c_str()) != 0) return fail_errno();
  // From here the backup may be the only copy of the old image.
  dir.set_cleanup(Cleanup::Keep);
  if (const int failure = sync_directory(containing_folder(image)); failure != 0) {
    return restore(image, backup, dir, failure);
  }
  dir.set_cleanup(Cleanup::Remove);
  return {};
}

Result<void> swap_by_move(const std::filesystem::path& image, const std::filesystem::path& staged,
                          const std::filesystem::path& backup, WorkingDir& dir,
                          const InstallProgress& progress) {
  dir.set_cleanup(Cleanup::Keep);
  if (::rename(image.c_str(), backup.c_str()) != 0) {
    const int failure = errno;
    dir.set_cleanup(Cleanup::Remove);
    return fail_os(failure);
  }
  report_stage(progress, InstallStage::BackupTaken);
  if (::rename(staged.c_str(), image.c_str()) != 0) return restore(image, backup, dir, errno);
  if (const int failure = sync_directory(containing_folder(image)); failure != 0) {
    return restore(image, backup, dir, failure);
  }
  dir.set_cleanup(Cleanup::Remove);
  return {};
}

}  // namespace

Result<void> swap_in_image(const std::filesystem::path& image, const std::filesystem::path& staged,
                           const std::filesystem::path& backup, WorkingDir& dir,
                           const InstallProgress& progress) {
  if (::link(image.c_str(), backup.c_str()) == 0) {
    return swap_by_link(image, staged, backup, dir, progress);
  }
  const int failure = errno;
  if (!hard_link_refused(failure)) return fail_os(failure);
  return swap_by_move(image, staged, backup, dir, progress);
}

}  // namespace kevo::update
