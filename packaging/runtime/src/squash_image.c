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

// Decompressed blocks an opened image keeps, of data and as many of fragments: with 128 KiB
// blocks 8 MiB each. squashfuse keeps one data block and three fragment blocks by default, so a
// read straddling two blocks, or processes faulting in different libraries at once, decompress
// the same blocks again and again; a start touches about half its blocks twice.
enum { CACHED_BLOCKS = 64 };

static int cache_blocks(sqfs* fs, size_t blocks, struct rt_error* err) {
  sqfs_cache data, frag;
  if (sqfs_block_cache_init(&data, blocks) != SQFS_OK) return rt_fail(err, "out of memory");
  if (sqfs_block_cache_init(&frag, blocks) != SQFS_OK) {
    sqfs_cache_destroy(&data);
    return rt_fail(err, "out of memory");
  }
  sqfs_cache_destroy(&fs->data_cache);
  sqfs_cache_destroy(&fs->frag_cache);
  fs->data_cache = data;
  fs->frag_cache = frag;
  return 0;
}

int squash_image_open(int fd, uint64_t offset, sqfs_ll** out, struct rt_error* err) {
  sqfs_ll* ll = calloc(1, sizeof *ll);
  if (ll == NULL) return rt_fail(err, "out of memory");
  sqfs_err code = sqfs_init(&ll->fs, fd, (size_t)offset);
  if (code != SQFS_OK) {
    free(ll);
    return rt_fail(err, "cannot open the image: %s", squash_error_text(code));
  }
  if (cache_blocks(&ll->fs, CACHED_BLOCKS, err) != 0) {
    sqfs_destroy(&ll->fs);
    free(ll);
    return -1;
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
