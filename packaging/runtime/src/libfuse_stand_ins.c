// Stand-ins for three libfuse functions the runtime never calls, so that the static link does
// not pull in the parts of libfuse that only they need.
//
// squashfuse's low-level library refers to fuse_daemonize and fuse_cmdline_help for its own
// command-line program; defining them here keeps libfuse's helper module out, and with it the
// whole high-level API and its module loader (which would drag dlopen into a static binary).
// libfuse's request dispatcher refers to cuse_lowlevel_init for CUSE sessions, which exist only
// on /dev/cuse; the runtime serves /dev/fuse, where the kernel never sends CUSE_INIT.
#define FUSE_USE_VERSION 32
#include <errno.h>
#include <fuse3/fuse_lowlevel.h>

int fuse_daemonize(int foreground) {
  (void)foreground;
  return -1;
}

void fuse_cmdline_help(void) {}

// Declared in libfuse's private fuse_i.h.
void cuse_lowlevel_init(fuse_req_t req, fuse_ino_t nodeid, const void* inarg);
void cuse_lowlevel_init(fuse_req_t req, fuse_ino_t nodeid, const void* inarg) {
  (void)nodeid, (void)inarg;
  fuse_reply_err(req, ENOSYS);
}
