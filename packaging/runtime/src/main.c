// KevoMusic's AppImage runtime: the ELF program at the front of the image file. It serves the
// SquashFS image appended to it through FUSE (or, where that is impossible, from a private
// extracted copy), runs the AppRun inside with the user's arguments and ends with its status.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <limits.h>
#include <lz4.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include "app_launch.h"
#include "extract.h"
#include "fuse_server.h"
#include "options.h"
#include "private_dir.h"
#include "remove_tree.h"
#include "runtime_error.h"
#include "self_image.h"
#include "squash_image.h"
#include "supervisor.h"

static const char* g_name = "appimage";  // the image's file name, to prefix messages

static int report(const struct rt_error* err) {
  fprintf(stderr, "%s: %s\n", g_name, err->text);
  return 1;
}

static void print_help(void) {
  printf(
      "Usage: %s [ARGUMENTS...]\n"
      "Runs the application in this AppImage with ARGUMENTS.\n"
      "\n"
      "Options of the image itself (only as the first argument):\n"
      "  --appimage-extract [PATTERN]        extract the image to ./squashfs-root; with PATTERN\n"
      "                                      (a shell wildcard such as 'usr/share/*'), only the\n"
      "                                      matching paths and everything below them\n"
      "  --appimage-extract-and-run [ARGS]   extract to a private temporary directory, run the\n"
      "                                      application from there with ARGS, then remove it\n"
      "  --appimage-offset                   print the byte offset of the SquashFS image\n"
      "  --appimage-help                     print this help\n"
      "  --appimage-version                  print the runtime's version\n"
      "\n"
      "APPIMAGE_EXTRACT_AND_RUN=1 in the environment has the effect of "
      "--appimage-extract-and-run.\n"
      "Without FUSE (no /dev/fuse, no fusermount3, or the mount is refused) the image runs from "
      "an\n"
      "extracted copy. The application gets APPIMAGE, APPDIR, OWD and ARGV0.\n",
      g_name);
}

static void print_version(void) {
  printf("KevoMusic AppImage runtime %s (type 2; libfuse %s, squashfuse %s, lz4 %s, zstd %s)\n",
         KEVO_RUNTIME_VERSION, KEVO_FUSE_VERSION, KEVO_SQUASHFUSE_VERSION, LZ4_versionString(),
         ZSTD_versionString());
}

// Ends this process the way the application ended: its exit code, or its signal.
_Noreturn static void exit_like(int wait_status) {
  if (WIFEXITED(wait_status)) exit(WEXITSTATUS(wait_status));
  int sig = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : SIGABRT;
  const struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // the application's crash, not the runtime's
  fflush(NULL);
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, NULL);
  raise(sig);
  exit(128 + sig);
}

static bool path_is_within(const char* path, const char* dir) {
  size_t len = strlen(dir);
  while (len > 1 && dir[len - 1] == '/') --len;
  return strncmp(path, dir, len) == 0 && (path[len] == '/' || path[len] == '\0');
}

static bool is_directory(const char* path) {
  struct stat st;
  return path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// OWD is where the user was. An application of another image (or an older copy of this one,
// restarting after an update) starts this image from inside its own mount, where its AppRun
// changed into; then the user's directory is that application's OWD, and the application here
// starts in it, so that nothing keeps the other image's mount busy once it wants to go.
static void original_directory(struct app_launch* launch, char* owd, size_t size) {
  char cwd[PATH_MAX];
  bool have_cwd = getcwd(cwd, sizeof cwd) != NULL;
  const char* parent_appdir = getenv("APPDIR");
  const char* parent_owd = getenv("OWD");
  bool inside_parent = have_cwd && parent_appdir != NULL && parent_appdir[0] == '/' &&
                       path_is_within(cwd, parent_appdir);
  if ((inside_parent || !have_cwd) && parent_owd != NULL && is_directory(parent_owd) &&
      strlen(parent_owd) < size) {
    snprintf(owd, size, "%s", parent_owd);
    launch->owd = owd;
    launch->workdir = owd;
    return;
  }
  if (have_cwd) {
    snprintf(owd, size, "%s", cwd);
    launch->owd = owd;
  }
}

// The termination signal that arrived while signals were held back, or 0.
static int pending_termination(void) {
  static const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
  sigset_t pending;
  sigpending(&pending);
  for (unsigned i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    if (sigismember(&pending, kSignals[i])) return kSignals[i];
  return 0;
}

static bool termination_requested(void) {
  return pending_termination() != 0;
}

// A wait status that says "killed by sig", for ending the way a request asked to.
static int killed_by(int sig) {
  return sig & 0x7f;
}

static int extract_to_cwd(sqfs* fs, const char* pattern) {
  struct rt_error err;
  struct extract_stats stats;
  if (extract_check(fs, pattern, &stats, &err) != 0) return report(&err);
  if (stats.entries == 0) {
    rt_fail(&err, "nothing in the image matches %s", pattern != NULL ? pattern : "*");
    return report(&err);
  }
  static const char kTarget[] = "squashfs-root";
  if (mkdir(kTarget, 0755) != 0 && errno != EEXIST) {
    rt_fail_errno(&err, errno, "cannot create ./%s", kTarget);
    return report(&err);
  }
  int fd = open(kTarget, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    rt_fail_errno(&err, errno, "cannot open ./%s (it must be a directory, not a link)", kTarget);
    return report(&err);
  }
  int result = extract_write(fs, fd, kTarget, pattern, termination_requested, &stats, &err);
  close(fd);
  if (result != 0 && pending_termination() != 0) exit_like(killed_by(pending_termination()));
  if (result != 0) return report(&err);
  fprintf(stderr, "%s: extracted %lu entries to ./%s\n", g_name, stats.entries, kTarget);
  return 0;
}

static int run_from_copy(sqfs* fs, struct app_launch* launch, const sigset_t* app_mask,
                         const char* image_path) {
  struct rt_error err;
  struct extract_stats stats;
  if (extract_check(fs, NULL, &stats, &err) != 0) return report(&err);
  char dir[PATH_MAX];
  if (make_private_dir(EXTRACT_DIR_PREFIX, image_path, dir, sizeof dir, &err) != 0)
    return report(&err);
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int result = fd >= 0 ? extract_write(fs, fd, dir, NULL, termination_requested, &stats, &err)
                       : rt_fail_errno(&err, errno, "cannot open %s", dir);
  if (fd >= 0) close(fd);

  int status = 0;
  int stop = pending_termination();
  if (stop != 0) {
    status = killed_by(stop);  // asked to end before the application started
    result = 0;
  } else if (result == 0) {
    launch->appdir = dir;
    result = supervise_app(launch, app_mask, NULL, &status, &err);
  }
  struct rt_error cleanup;
  if (remove_tree(dir, &cleanup) != 0) report(&cleanup);
  if (result != 0) return report(&err);
  exit_like(status);
}

static int run_mounted(sqfs_ll* ll, struct app_launch* launch, const sigset_t* app_mask,
                       const char* image_path, struct rt_error* why) {
  char fusermount[PATH_MAX];
  if (fuse_mount_possible(fusermount, sizeof fusermount, why) != 0) return -1;
  char mountpoint[PATH_MAX];
  if (make_private_dir(MOUNT_DIR_PREFIX, image_path, mountpoint, sizeof mountpoint, why) != 0)
    return -1;
  struct fuse_server server;
  if (fuse_server_mount(&server, ll, mountpoint, image_path, fusermount, why) != 0) {
    rmdir(mountpoint);
    return -1;
  }
  launch->appdir = mountpoint;
  int status = 0;
  struct rt_error err;
  int result = supervise_app(launch, app_mask, &server, &status, &err);
  fuse_server_close(&server);
  // The mount is gone by now; a leftover directory would only be clutter.
  rmdir(mountpoint);
  if (result != 0) exit(report(&err));
  exit_like(status);
}

int main(int argc, char** argv) {
  struct rt_error err;
  struct self_image image;
  int opened = self_image_open(&image, &err);
  if (image.path[0] != '\0') {
    const char* slash = strrchr(image.path, '/');
    g_name = slash != NULL ? slash + 1 : image.path;
  }

  struct runtime_options options;
  if (parse_options(argc, argv, getenv("APPIMAGE_EXTRACT_AND_RUN"), &options, &err) != 0)
    return report(&err);
  if (options.action == ACTION_HELP) {
    print_help();
    return 0;
  }
  if (options.action == ACTION_VERSION) {
    print_version();
    return 0;
  }
  if (opened != 0) return report(&err);
  if (options.action == ACTION_OFFSET) {
    printf("%" PRIu64 "\n", image.offset);
    return 0;
  }

  // From here on a termination request waits until the mount or the copy can be cleaned up.
  sigset_t app_mask;
  supervisor_block_signals(&app_mask);

  sqfs_ll* ll = NULL;
  if (self_image_check_payload(&image, &err) != 0 ||
      squash_image_open(image.fd, image.offset, &ll, &err) != 0)
    return report(&err);
  if (options.action == ACTION_EXTRACT) return extract_to_cwd(&ll->fs, options.pattern);
  if (squash_image_check_apprun(&ll->fs, &err) != 0) return report(&err);

  char owd[PATH_MAX];
  struct app_launch launch = {
      .appimage = image.path,
      .argv0 = argc > 0 ? argv[0] : image.path,
      .argc = options.app_argc,
      .argv = options.app_argv,
  };
  original_directory(&launch, owd, sizeof owd);

  if (options.action == ACTION_RUN) {
    struct rt_error why;
    run_mounted(ll, &launch, &app_mask, image.path, &why);  // returns only if it could not mount
    fprintf(stderr,
            "%s: cannot mount the image through FUSE (%s); running it from a temporary copy\n",
            g_name, why.text);
  }
  return run_from_copy(&ll->fs, &launch, &app_mask, image.path);
}
