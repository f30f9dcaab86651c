// Serving the image read-only through FUSE, with squashfuse's low-level operations.
#ifndef KEVO_RUNTIME_FUSE_SERVER_H
#define KEVO_RUNTIME_FUSE_SERVER_H

#include <limits.h>
#include <stdbool.h>
#include <sys/types.h>

#include "runtime_error.h"
#include "squashfuse_headers.h"

struct fuse_server {
  struct fuse_session* session;
  struct fuse_buf buf;
  char mountpoint[PATH_MAX];
  char fusermount[PATH_MAX];  // empty when the mount was made by the kernel call directly
  bool connected;             // false once the kernel has ended the connection
  struct page_push* push;     // NULL when files are not pushed into the page cache
};

enum unmount_kind {
  UNMOUNT_WHEN_IDLE,  // fails while a process still uses the file system
  UNMOUNT_DETACH,     // removes the mount from the tree at once
};

// Whether a FUSE mount can be tried at all; when not, says why. Fills `fusermount` with the path
// of fusermount3, or leaves it empty when there is none (root can mount without it).
int fuse_mount_possible(char* fusermount, size_t size, struct rt_error* why);

// Mounts the image (whose low-level state `ll` gets initialised here) at `mountpoint`. The
// mount is read-only, private to the user, and, whenever fusermount3 exists, watched by it so
// that it disappears even if this process is killed outright.
int fuse_server_mount(struct fuse_server* server, sqfs_ll* ll, const char* mountpoint,
                      const char* image_path, const char* fusermount, struct rt_error* err);

int fuse_server_fd(const struct fuse_server* server);

// Reads and answers one request. Returns false once the kernel has ended the connection.
bool fuse_server_serve_one(struct fuse_server* server);

// Starts unmounting in a child process, so that this process can keep answering requests the
// unmount itself causes. Returns the child's pid, or -1.
pid_t fuse_server_start_unmount(const struct fuse_server* server, enum unmount_kind kind);

// Ends the session and closes the connection.
void fuse_server_close(struct fuse_server* server);

#endif
