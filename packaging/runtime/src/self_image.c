/*
 * Finds the running executable through /proc/self/exe, keeps it open, and takes the end of its ELF
 * part as the payload's start. The payload check is separate, so the path and offset can be used
 * without a valid image behind them.
 */
#define _GNU_SOURCE
#include "self_image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "elf_end.h"
#include "superblock.h"

int self_image_open(struct self_image* image, struct rt_error* err) {
  // main looks at `path` even after a failure, so it must be an empty string from the start.
  memset(image, 0, sizeof *image);
  image->fd = -1;
  // The kernel's link names the file actually executed, symlinks already resolved.
  ssize_t len = readlink("/proc/self/exe", image->path, sizeof image->path - 1);
  if (len < 0) return rt_fail_errno(err, errno, "cannot find the running image (/proc/self/exe)");
  // readlink cuts a long path silently, so a completely filled buffer is treated as too long.
  if ((size_t)len >= sizeof image->path - 1) return rt_fail(err, "the image path is too long");
  image->path[len] = '\0';

  image->fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (image->fd < 0) return rt_fail_errno(err, errno, "cannot open the image %s", image->path);
  struct stat st;
  if (fstat(image->fd, &st) != 0) return rt_fail_errno(err, errno, "cannot stat %s", image->path);
  image->file_size = (uint64_t)st.st_size;
  return elf_end_offset(image->fd, image->file_size, &image->offset, err);
}

int self_image_check_payload(const struct self_image* image, struct rt_error* err) {
  unsigned char sb[SQUASHFS_SUPERBLOCK_SIZE] = {0};
  // With nothing after the ELF part there is nothing to read, and the check gets the zeroed
  // buffer.
  if (image->offset < image->file_size) {
    ssize_t got = pread(image->fd, sb, sizeof sb, (off_t)image->offset);
    if (got < 0) return rt_fail_errno(err, errno, "cannot read %s", image->path);
  }
  return squashfs_check_superblock(sb, image->offset, image->file_size, err);
}
