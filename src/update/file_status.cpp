/*
 * Reads a path's device, mount, file type and permission bits with a single statx call, and
 * returns the system error when that fails.
 */
#include "update/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "update/os_error.h"

namespace kevo::update {

Result<FileStatus> file_status(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MODE | STATX_MNT_ID,
              &info) != 0) {
    return fail_errno();
  }
  // mount_id starts out empty; same_mount then compares devices alone.
  FileStatus status;
  status.location.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  // Kernels before 5.8 do not report the mount.
  if ((info.stx_mask & STATX_MNT_ID) != 0) status.location.mount_id = info.stx_mnt_id;
  status.mode = info.stx_mode;
  return status;
}

}  // namespace kevo::update
