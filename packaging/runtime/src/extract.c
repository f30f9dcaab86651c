/*
 * Walks the image's tree once, either only checking and counting or also writing the selected
 * entries to disk. Both entry points go through run_walk, which sets up one shared walk state;
 * walk_image then hands each entry to visit and closes directories as they end. The stack of
 * frames mirrors the path from the destination to the current directory, and its descriptors are
 * what files are created against. Directories that were not selected themselves are created only
 * once something below them is.
 */
#define _GNU_SOURCE
#include "extract.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "squash_image.h"

enum { MAX_DEPTH = 128, COPY_CHUNK = 128 * 1024 };

// One directory on the current path. Mode and time are kept here because they are applied only
// when the directory is finished.
struct frame {
  int fd;  // -1 until the directory exists on disk
  bool selected;
  mode_t mode;
  struct timespec mtime;
  char name[SQUASHFS_NAME_LEN + 1];
};

struct walk {
  sqfs* fs;
  const char* pattern;
  const char* dest_name;
  bool writing;
  extract_stop_fn stop_requested;
  struct frame stack[MAX_DEPTH];
  int depth;  // frames in use; stack[0] is the destination itself
  unsigned long serial;
  struct extract_stats* stats;
};

// size is the length the image records. Comparing it with strlen refuses a name with a NUL inside,
// which C calls would otherwise cut short.
static bool name_is_safe(const char* name, size_t size) {
  if (size == 0 || size > SQUASHFS_NAME_LEN) return false;
  if (memchr(name, '/', size) != NULL || strlen(name) != size) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

static int write_all(int fd, const char* buf, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, buf, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -1;
    buf += put;
    size -= (size_t)put;
  }
  return 0;
}

// Creates the directories of stack[1..i] that do not exist on disk yet.
static int materialize(struct walk* w, int i, const char* path, struct rt_error* err) {
  // An open descriptor ends the recursion, at the latest at stack[0], which the caller opened. For
  // "usr/bin/tool" alone, frames 1 (usr) and 2 (bin) are still at -1: the call for 2 first creates
  // usr, then bin inside it.
  if (w->stack[i].fd >= 0) return 0;
  if (materialize(w, i - 1, path, err) != 0) return -1;
  int parent = w->stack[i - 1].fd;
  const char* name = w->stack[i].name;
  // An existing directory is reused, so extracting over an earlier copy works. The owner gets full
  // access for now, since a read-only mode from the image would block creating the contents.
  if (mkdirat(parent, name, S_IRWXU) != 0 && errno != EEXIST)
    return rt_fail_errno(err, errno, "cannot create a directory for %s in %s", path, w->dest_name);
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == ENOTDIR || errno == ELOOP))
    return rt_fail(err, "cannot extract %s: a non-directory or a link is in the way in %s", path,
                   w->dest_name);
  if (fd < 0) return rt_fail_errno(err, errno, "cannot open a directory for %s", path);
  w->stack[i].fd = fd;
  return 0;
}

// The serial differs for each call within a walk, and the process id keeps parallel runs apart.
static void temp_name(struct walk* w, char* out, size_t size) {
  snprintf(out, size, ".appimage-extract-%ld-%lu", (long)getpid(), ++w->serial);
}

static int put_in_place(int dirfd, const char* tmp, const char* name, const char* path,
                        struct rt_error* err) {
  if (renameat(dirfd, tmp, dirfd, name) == 0) return 0;
  // unlinkat may overwrite errno, and the message needs the reason the rename failed.
  int saved = errno;
  unlinkat(dirfd, tmp, 0);
  if (saved == EISDIR || saved == ENOTEMPTY || saved == EEXIST)
    return rt_fail(err, "cannot extract %s: a directory is in the way", path);
  return rt_fail_errno(err, saved, "cannot extract %s", path);
}

// Fills a temporary file, sets its attributes and only then renames it to its final name. Any
// failure before the rename goes through the cleanup at the end, which removes the temporary file.
// The static buffer means calls must not overlap.
static int write_file(struct walk* w, int dirfd, const char* name, sqfs_inode* inode,
                      const char* path, const struct timespec times[2], struct rt_error* err) {
  static char buf[COPY_CHUNK];
  char tmp[64];
  temp_name(w, tmp, sizeof tmp);
  int fd =
      openat(dirfd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return rt_fail_errno(err, errno, "cannot create a file for %s", path);

  uint64_t size = inode->xtra.reg.file_size;
  for (uint64_t pos = 0; pos < size;) {
    // want carries the wished size in and the size read out. A 300 KiB file is asked for as 128,
    // 128 and 44 KiB; a shorter read just moves pos less.
    sqfs_off_t want = (sqfs_off_t)(size - pos < COPY_CHUNK ? size - pos : COPY_CHUNK);
    sqfs_err code = sqfs_read_range(w->fs, inode, (sqfs_off_t)pos, &want, buf);
    // A read of zero bytes before the end counts as a failure, or the loop would never advance.
    if (code != SQFS_OK || want <= 0) {
      rt_fail(err, "cannot read %s from the image: %s", path, squash_error_text(code));
      goto failed;
    }
    if (write_all(fd, buf, (size_t)want) != 0) {
      rt_fail_errno(err, errno, "cannot write %s", path);
      goto failed;
    }
    pos += (uint64_t)want;
  }
  // Set-user-id and similar bits are dropped: an extracted copy never gains privileges.
  if (fchmod(fd, inode->base.mode & 0777) != 0 || futimens(fd, times) != 0) {
    rt_fail_errno(err, errno, "cannot set the attributes of %s", path);
    goto failed;
  }
  // close can report a late write error, so it is checked before the rename. fd is cleared first
  // so that the cleanup does not close it twice.
  int closed = close(fd);
  fd = -1;
  if (closed != 0) {
    rt_fail_errno(err, errno, "cannot write %s", path);
    goto failed;
  }
  return put_in_place(dirfd, tmp, name, path, err);

failed:
  if (fd >= 0) close(fd);
  unlinkat(dirfd, tmp, 0);
  return -1;
}

// Links take the same route through a temporary name as files. Unlike for files, failing to set
// the time is ignored.
static int write_link(struct walk* w, int dirfd, const char* name, sqfs_inode* inode,
                      const char* path, const struct timespec times[2], struct rt_error* err) {
  // One byte more than the stored length, for the terminating NUL.
  size_t size = inode->xtra.symlink_size + 1;
  char* target = malloc(size);
  if (target == NULL) return rt_fail(err, "out of memory");
  sqfs_err code = sqfs_readlink(w->fs, inode, target, &size);
  if (code != SQFS_OK) {
    free(target);
    return rt_fail(err, "cannot read the link %s from the image: %s", path,
                   squash_error_text(code));
  }
  char tmp[64];
  temp_name(w, tmp, sizeof tmp);
  int made = symlinkat(target, dirfd, tmp);
  int saved = errno;
  free(target);
  if (made != 0) return rt_fail_errno(err, saved, "cannot create the link %s", path);
  (void)utimensat(dirfd, tmp, times, AT_SYMLINK_NOFOLLOW);
  return put_in_place(dirfd, tmp, name, path, err);
}

// Runs after a directory's contents are written, because each new entry would change its
// modification time again. Frames never created on disk have no descriptor and are left alone.
static void close_frame(struct frame* f, bool apply_attributes) {
  if (f->fd < 0) return;
  if (apply_attributes) {
    // The owner keeps full access so that the copy can be updated or removed later.
    (void)fchmod(f->fd, (f->mode & 0777) | S_IRWXU);
    const struct timespec times[2] = {f->mtime, f->mtime};
    (void)futimens(f->fd, times);
  }
  close(f->fd);
  f->fd = -1;
}

static int visit(struct walk* w, sqfs_traverse* trv, struct rt_error* err) {
  if (w->stop_requested != NULL && w->stop_requested())
    return rt_fail(err, "the extraction was interrupted");
  const char* name = sqfs_dentry_name(&trv->entry);
  // Checked before selection, so even entries outside the pattern are covered. The promise in the
  // message holds only if extract_check has already passed over the same image.
  if (!name_is_safe(name, sqfs_dentry_name_size(&trv->entry)))
    return rt_fail(err, "the image holds an unsafe file name (%s); nothing was extracted",
                   trv->path);
  sqfs_inode inode;
  sqfs_err code = sqfs_inode_get(w->fs, &inode, sqfs_dentry_inode(&trv->entry));
  if (code != SQFS_OK)
    return rt_fail(err, "cannot read %s from the image: %s", trv->path, squash_error_text(code));

  const struct frame* parent = &w->stack[w->depth - 1];
  bool selected = parent->selected || fnmatch(w->pattern, trv->path, 0) == 0;
  struct timespec mtime = {.tv_sec = inode.base.mtime, .tv_nsec = 0};
  mode_t type = sqfs_mode(inode.base.inode_type) & S_IFMT;

  if (type == S_IFDIR) {
    // stack[0] is the destination, which leaves 127 of the 128 frames for the image's own
    // directories.
    if (w->depth == MAX_DEPTH)
      return rt_fail(err, "the image's directory tree is deeper than %d levels", MAX_DEPTH - 1);
    // Unselected directories are pushed as well: entries below may still match and need them as
    // parents, and each directory end pops one frame.
    struct frame* f = &w->stack[w->depth++];
    *f = (struct frame){.fd = -1, .selected = selected, .mode = inode.base.mode, .mtime = mtime};
    memcpy(f->name, name, strlen(name) + 1);
    if (!selected) return 0;
    w->stats->entries++;
    return w->writing ? materialize(w, w->depth - 1, trv->path, err) : 0;
  }
  if (!selected) return 0;
  if (type != S_IFREG && type != S_IFLNK) {
    // Counted in both modes, but reported only when writing, so that a check followed by
    // extraction prints it once.
    w->stats->skipped++;
    if (w->writing)
      fprintf(stderr, "skipping %s: device nodes, fifos and sockets are not extracted\n",
              trv->path);
    return 0;
  }
  w->stats->entries++;
  if (!w->writing) return 0;
  if (materialize(w, w->depth - 1, trv->path, err) != 0) return -1;
  const struct timespec times[2] = {mtime, mtime};
  int dirfd = w->stack[w->depth - 1].fd;
  return type == S_IFREG ? write_file(w, dirfd, name, &inode, trv->path, times, err)
                         : write_link(w, dirfd, name, &inode, trv->path, times, err);
}

static int walk_image(struct walk* w, struct rt_error* err) {
  sqfs_traverse trv;
  sqfs_err code = sqfs_traverse_open(&trv, w->fs, sqfs_inode_root(w->fs));
  if (code != SQFS_OK)
    return rt_fail(err, "cannot read the image's top directory: %s", squash_error_text(code));
  int result = 0;
  while (sqfs_traverse_next(&trv, &code)) {
    if (trv.dir_end) {
      // The guard keeps stack[0] in place; its descriptor belongs to the caller and is not closed
      // here.
      if (w->depth > 1) close_frame(&w->stack[--w->depth], true);
      continue;
    }
    if (visit(w, &trv, err) != 0) {
      result = -1;
      break;
    }
  }
  // The loop ends the same way on a read error as at the end of the tree; only code tells them
  // apart. Frames still open after a failure are then closed without applying their attributes.
  if (result == 0 && code != SQFS_OK)
    result = rt_fail(err, "cannot read the image: %s", squash_error_text(code));
  while (w->depth > 1) close_frame(&w->stack[--w->depth], false);
  sqfs_traverse_close(&trv);
  return result;
}

static int run_walk(sqfs* fs, int dest_fd, const char* dest_name, const char* pattern, bool writing,
                    extract_stop_fn stop_requested, struct extract_stats* stats,
                    struct rt_error* err) {
  // Static because the frames with their name buffers are large for the stack. It is cleared for
  // each run, so two walks must not overlap.
  static struct walk w;
  memset(&w, 0, sizeof w);
  w.fs = fs;
  w.pattern = pattern != NULL ? pattern : "*";
  w.dest_name = dest_name;
  w.writing = writing;
  w.stop_requested = stop_requested;
  w.stats = stats;
  w.depth = 1;
  // Without a pattern the root counts as selected and everything inherits that, so the "*" is
  // never consulted.
  w.stack[0] = (struct frame){.fd = dest_fd, .selected = pattern == NULL};
  *stats = (struct extract_stats){0, 0};
  return walk_image(&w, err);
}

int extract_check(sqfs* fs, const char* pattern, struct extract_stats* stats,
                  struct rt_error* err) {
  // The invalid descriptor is never used, since nothing is created while writing is false.
  return run_walk(fs, -1, "", pattern, false, NULL, stats, err);
}

int extract_write(sqfs* fs, int dest_fd, const char* dest_name, const char* pattern,
                  extract_stop_fn stop_requested, struct extract_stats* stats,
                  struct rt_error* err) {
  return run_walk(fs, dest_fd, dest_name, pattern, true, stop_requested, stats, err);
}
