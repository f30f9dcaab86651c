#define _GNU_SOURCE
#include "squash_image.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

const char* squash_error_text(sqfs_err code) {
  switch (code) {
    case SQFS_OK:
      return "no error";
    case SQFS_BADFORMAT:
      return "the SquashFS image is corrupt";
    case SQFS_BADVERSION:
      return "the SquashFS version is not supported";
    case SQFS_BADCOMP:
      return "the SquashFS compression is not supported";
    case SQFS_UNSUP:
      return "the SquashFS image uses an unsupported feature";
    case SQFS_ERR:
      break;
  }
  return "the SquashFS image is corrupt or unreadable";
}

int squash_image_open(int fd, uint64_t offset, sqfs_ll** out, struct rt_error* err) {
  sqfs_ll* ll = calloc(1, sizeof *ll);
  if (ll == NULL) return rt_fail(err, "out of memory");
  sqfs_err code = sqfs_init(&ll->fs, fd, (size_t)offset);
  if (code != SQFS_OK) {
    free(ll);
    return rt_fail(err, "cannot open the image: %s", squash_error_text(code));
  }
  *out = ll;
  return 0;
}

int squash_image_check_apprun(sqfs* fs, struct rt_error* err) {
  sqfs_inode inode;
  sqfs_err code = sqfs_inode_get(fs, &inode, sqfs_inode_root(fs));
  if (code != SQFS_OK)
    return rt_fail(err, "cannot read the image's top directory: %s", squash_error_text(code));
  bool found = false;
  code = sqfs_lookup_path(fs, &inode, "AppRun", &found);
  if (code != SQFS_OK)
    return rt_fail(err, "cannot read the image's top directory: %s", squash_error_text(code));
  if (!found) return rt_fail(err, "the image has no AppRun at its top level");
  mode_t type = sqfs_mode(inode.base.inode_type) & S_IFMT;
  if (type != S_IFREG && type != S_IFLNK) return rt_fail(err, "the image's AppRun is not a file");
  return 0;
}
