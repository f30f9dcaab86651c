/*
 * Deletes a tree depth first, working from open directory descriptors so that entries are reached
 * relative to their parent and not by a long path. The first failure stops the walk and is passed
 * up, leaving the rest of the tree in place.
 */
#define _GNU_SOURCE
#include "remove_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdbool.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Empties the directory open as dirfd; takes ownership of dirfd.
static int remove_contents(int dirfd, const char* top, struct rt_error* err) {
  // Without write and search permission on the directory its entries cannot be unlinked.
  (void)fchmod(dirfd, S_IRWXU);
  DIR* dir = fdopendir(dirfd);
  if (dir == NULL) {
    close(dirfd);
    return rt_fail_errno(err, errno, "cannot read %s while removing it", top);
  }
  int result = 0;
  for (;;) {
    // readdir returns NULL both at the end and on failure; only a changed errno tells them apart.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == NULL) {
      if (errno != 0) result = rt_fail_errno(err, errno, "cannot read %s while removing it", top);
      break;
    }
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    bool is_dir = entry->d_type == DT_DIR;
    // Some file systems do not report the type, so it is asked for without following a link.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir) {
      int child = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || remove_contents(child, top, err) != 0) {
        // When the recursive call failed, it has already written the more exact text, which must
        // not be overwritten.
        if (child < 0) rt_fail_errno(err, errno, "cannot open %s/.../%s to remove it", top, name);
        result = -1;
        break;
      }
    }
    if (unlinkat(dirfd, name, is_dir ? AT_REMOVEDIR : 0) != 0) {
      result = rt_fail_errno(err, errno, "cannot remove %s/.../%s", top, name);
      break;
    }
  }
  // Also closes dirfd, which the stream took over.
  closedir(dir);
  return result;
}

int remove_tree(const char* path, struct rt_error* err) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return rt_fail_errno(err, errno, "cannot open %s to remove it", path);
  if (remove_contents(fd, path, err) != 0) return -1;
  if (rmdir(path) != 0) return rt_fail_errno(err, errno, "cannot remove %s", path);
  return 0;
}
