#define _GNU_SOURCE
#include "fuse_server.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "page_push.h"
#include "squash_image.h"

static bool find_fusermount(char* out, size_t size) {
  // libfuse looks in /usr/bin first and then along PATH; look in the same places.
  static const char* const fixed[] = {"/usr/bin/fusermount3", "/bin/fusermount3"};
  for (unsigned i = 0; i < sizeof fixed / sizeof fixed[0]; ++i) {
    if (access(fixed[i], X_OK) == 0) {
      snprintf(out, size, "%s", fixed[i]);
      return true;
    }
  }
  const char* path = getenv("PATH");
  while (path != NULL && *path != '\0') {
    const char* colon = strchr(path, ':');
    size_t len = colon != NULL ? (size_t)(colon - path) : strlen(path);
    if (len > 0 && path[0] == '/') {
      int n = snprintf(out, size, "%.*s/fusermount3", (int)len, path);
      if (n > 0 && (size_t)n < size && access(out, X_OK) == 0) return true;
    }
    path = colon != NULL ? colon + 1 : NULL;
  }
  out[0] = '\0';
  return false;
}

int fuse_mount_possible(char* fusermount, size_t size, struct rt_error* why) {
  struct stat st;
  if (stat("/dev/fuse", &st) != 0 || !S_ISCHR(st.st_mode))
    return rt_fail(why, "there is no /dev/fuse");
  if (!find_fusermount(fusermount, size) && geteuid() != 0)
    return rt_fail(why, "fusermount3 is not installed");
  return 0;
}

// What libfuse and fusermount3 print while a mount fails is kept to explain the failure in one
// line, instead of letting it interleave with the runtime's own message.
struct captured_stderr {
  int saved;
  int capture;
};

static void capture_stderr(struct captured_stderr* c) {
  fflush(stderr);
  c->saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  c->capture = memfd_create("fuse-mount-messages", MFD_CLOEXEC);
  if (c->saved >= 0 && c->capture >= 0) dup2(c->capture, STDERR_FILENO);
}

static void restore_stderr(struct captured_stderr* c, char* text, size_t size) {
  fflush(stderr);
  text[0] = '\0';
  if (c->saved >= 0) {
    dup2(c->saved, STDERR_FILENO);
    close(c->saved);
  }
  if (c->capture < 0) return;
  ssize_t got = pread(c->capture, text, size - 1, 0);
  close(c->capture);
  text[got > 0 ? got : 0] = '\0';
  // One line: newlines become "; ", trailing ones go.
  size_t len = strlen(text);
  while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == ' ')) text[--len] = '\0';
  for (char* p = text; *p != '\0'; ++p)
    if (*p == '\n') *p = ';';
}

// Descriptors open before the mount, so that those libfuse opens for it can be told apart.
struct fd_snapshot {
  unsigned char open[1024 / 8];
};

static void list_fds(void (*each)(int fd, void* ctx), void* ctx) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == NULL) return;
  int own = dirfd(dir);
  for (struct dirent* e = readdir(dir); e != NULL; e = readdir(dir)) {
    char* end = NULL;
    long fd = strtol(e->d_name, &end, 10);
    if (end != e->d_name && *end == '\0' && fd != own) each((int)fd, ctx);
  }
  closedir(dir);
}

static void remember_fd(int fd, void* ctx) {
  struct fd_snapshot* s = ctx;
  if (fd >= 0 && fd < 1024) s->open[fd / 8] |= (unsigned char)(1u << (fd % 8));
}

static void close_new_fd_on_exec(int fd, void* ctx) {
  const struct fd_snapshot* s = ctx;
  if (fd >= 0 && fd < 1024 && (s->open[fd / 8] & (1u << (fd % 8)))) return;
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// The one mount of this process: the open operation hands its files to it.
static struct page_push* mounted_push;

// The image never changes while it is mounted, so what the kernel has cached of a file stays
// valid when the file is opened again: keeping it is what lets the pushed pages be used at all.
static void open_file(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
  sqfs_ll* ll = fuse_req_userdata(req);
  sqfs_inode_id id = ll->ino_sqfs(ll, ino);
  fi->keep_cache = 1;
  sqfs_ll_op_open(req, ino, fi);
  page_push_file(mounted_push, ino, id);
}

static int make_session(struct fuse_server* server, sqfs_ll* ll, const char* image_path,
                        const char* fusermount, struct rt_error* err) {
  static struct fuse_lowlevel_ops ops;
  memset(&ops, 0, sizeof ops);
  ops.getattr = sqfs_ll_op_getattr;
  ops.opendir = sqfs_ll_op_opendir;
  ops.releasedir = sqfs_ll_op_releasedir;
  ops.readdir = sqfs_ll_op_readdir;
  ops.lookup = sqfs_ll_op_lookup;
  ops.open = open_file;
  ops.create = sqfs_ll_op_create;
  ops.release = sqfs_ll_op_release;
  ops.read = sqfs_ll_op_read;
  ops.readlink = sqfs_ll_op_readlink;
  ops.listxattr = sqfs_ll_op_listxattr;
  ops.getxattr = sqfs_ll_op_getxattr;
  ops.forget = sqfs_ll_op_forget;
  ops.statfs = stfs_ll_op_statfs;

  char* options = NULL;
  char* fsname = NULL;
  struct fuse_args args = FUSE_ARGS_INIT(0, NULL);
  int result = -1;
  if (asprintf(&fsname, "fsname=%s", image_path) < 0) return rt_fail(err, "out of memory");
  // auto_unmount makes fusermount3 stay behind as a watchdog that removes the mount as soon as
  // this process's connection closes, however it ends.
  if (fuse_opt_add_opt(&options, "ro,nodev,nosuid,subtype=appimage") != 0 ||
      (fusermount[0] != '\0' && fuse_opt_add_opt(&options, "auto_unmount") != 0) ||
      fuse_opt_add_opt_escaped(&options, fsname) != 0 ||
      fuse_opt_add_arg(&args, "appimage-runtime") != 0 || fuse_opt_add_arg(&args, "-o") != 0 ||
      fuse_opt_add_arg(&args, options) != 0) {
    rt_fail(err, "out of memory");
    goto done;
  }
  server->session = fuse_session_new(&args, &ops, sizeof ops, ll);
  if (server->session == NULL) rt_fail(err, "libfuse refused the mount options");
  result = server->session != NULL ? 0 : -1;
done:
  fuse_opt_free_args(&args);
  free(options);
  free(fsname);
  return result;
}

int fuse_server_mount(struct fuse_server* server, sqfs_ll* ll, const char* mountpoint,
                      const char* image_path, const char* fusermount, struct rt_error* err) {
  memset(server, 0, sizeof *server);
  snprintf(server->mountpoint, sizeof server->mountpoint, "%s", mountpoint);
  snprintf(server->fusermount, sizeof server->fusermount, "%s", fusermount);
  sqfs_err code = sqfs_ll_init(ll);
  if (code != SQFS_OK) return rt_fail(err, "cannot prepare the image: %s", squash_error_text(code));

  struct fd_snapshot before = {{0}};
  list_fds(remember_fd, &before);
  struct captured_stderr captured;
  capture_stderr(&captured);
  int made = make_session(server, ll, image_path, fusermount, err);
  int mounted = made == 0 ? fuse_session_mount(server->session, mountpoint) : -1;
  char messages[512];
  restore_stderr(&captured, messages, sizeof messages);
  if (made != 0) return -1;
  if (mounted != 0) {
    fuse_session_destroy(server->session);
    server->session = NULL;
    return rt_fail(err, "%s", messages[0] != '\0' ? messages : "the mount was refused");
  }
  // The application must not inherit the connection, nor the socket that tells fusermount3's
  // watchdog this process is alive: while any process holds that socket the watchdog waits, and a
  // killed runtime would leave a dead mount behind for as long as the application runs.
  list_fds(close_new_fd_on_exec, &before);
  server->connected = true;
  server->push = page_push_new(&ll->fs, server->session);
  mounted_push = server->push;
  return 0;
}

int fuse_server_fd(const struct fuse_server* server) {
  return fuse_session_fd(server->session);
}

bool fuse_server_serve_one(struct fuse_server* server) {
  int got = fuse_session_receive_buf(server->session, &server->buf);
  if (got == -EINTR || got == -EAGAIN) return true;
  if (got <= 0) return false;  // 0 or -ENODEV: the file system was unmounted
  fuse_session_process_buf(server->session, &server->buf);
  return true;
}

pid_t fuse_server_start_unmount(const struct fuse_server* server, enum unmount_kind kind) {
  fflush(stderr);
  pid_t pid = fork();
  if (pid != 0) return pid;

  if (kind == UNMOUNT_WHEN_IDLE) {
    // Busy is expected here and retried; only the final detaching attempt may speak.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
  }
  if (geteuid() == 0 || server->fusermount[0] == '\0') {
    int flags = kind == UNMOUNT_DETACH ? MNT_DETACH | UMOUNT_NOFOLLOW : UMOUNT_NOFOLLOW;
    _exit(umount2(server->mountpoint, flags) == 0 ? 0 : 1);
  }
  if (kind == UNMOUNT_DETACH)
    execl(server->fusermount, "fusermount3", "-u", "-q", "-z", "--", server->mountpoint,
          (char*)NULL);
  else
    execl(server->fusermount, "fusermount3", "-u", "-q", "--", server->mountpoint, (char*)NULL);
  _exit(127);
}

void fuse_server_close(struct fuse_server* server) {
  mounted_push = NULL;
  page_push_free(server->push);
  server->push = NULL;
  if (server->session != NULL) fuse_session_destroy(server->session);
  server->session = NULL;
  free(server->buf.mem);
  server->buf.mem = NULL;
  server->connected = false;
}
