#define _GNU_SOURCE
#include "supervisor.h"

#include <errno.h>
#include <poll.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum {
  UNMOUNT_GRACE_MS = 5000,  // how long leftover processes may keep the mount busy
  UNMOUNT_RETRY_MS = 100,
};

// Passed on to the application when sent to the runtime alone; see forward_signal.
static const int kForwarded[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Only held back: their default action would end the server.
static const int kHeld[] = {SIGUSR1, SIGUSR2, SIGALRM};

void supervisor_signal_set(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGCHLD);
  for (unsigned i = 0; i < sizeof kForwarded / sizeof kForwarded[0]; ++i)
    sigaddset(set, kForwarded[i]);
  for (unsigned i = 0; i < sizeof kHeld / sizeof kHeld[0]; ++i) sigaddset(set, kHeld[i]);
}

void supervisor_block_signals(sigset_t* previous) {
  sigset_t set;
  supervisor_signal_set(&set);
  sigprocmask(SIG_BLOCK, &set, previous);
}

static int64_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

struct supervision {
  pid_t app;
  bool app_running;
  int app_status;
  struct fuse_server* server;
  pid_t unmounter;  // 0 when no unmount is in progress
  enum unmount_kind unmount_kind;
  int64_t detach_at;  // when busy retries give way to detaching
  int64_t next_try;
  bool unmounted;
};

static bool serving(const struct supervision* s) {
  return s->server != NULL && s->server->connected && !s->unmounted;
}

// A terminal's Ctrl+C or hangup reaches the whole foreground group, the application included,
// so signals the kernel generated are not passed on again. A signal sent to the runtime by
// kill(2) is passed on, because the application is what the sender means to stop; when it was
// sent to the whole group the application sees it twice, which a termination request tolerates.
static void forward_signal(const struct supervision* s, const struct signalfd_siginfo* si) {
  if (!s->app_running || si->ssi_code == SI_KERNEL) return;
  for (unsigned i = 0; i < sizeof kForwarded / sizeof kForwarded[0]; ++i)
    if ((int)si->ssi_signo == kForwarded[i]) kill(s->app, (int)si->ssi_signo);
}

static void reap_children(struct supervision* s) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    if (pid == s->app) {
      s->app_running = false;
      s->app_status = status;
      s->next_try = now_ms();
      s->detach_at = s->next_try + UNMOUNT_GRACE_MS;
    } else if (pid == s->unmounter) {
      s->unmounter = 0;
      bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      // A detach that failed leaves nothing better to try; the watchdog gets the last word.
      if (done || s->unmount_kind == UNMOUNT_DETACH) s->unmounted = true;
      s->next_try = now_ms() + UNMOUNT_RETRY_MS;
    }
    // Anything else is fusermount3's watchdog or a helper of libfuse: nothing to do.
  }
}

static void read_signals(struct supervision* s, int sfd) {
  struct signalfd_siginfo si;
  while (read(sfd, &si, sizeof si) == (ssize_t)sizeof si) {
    if (si.ssi_signo == SIGCHLD)
      reap_children(s);
    else
      forward_signal(s, &si);
  }
}

static void maybe_start_unmount(struct supervision* s) {
  if (s->app_running || !serving(s) || s->unmounter != 0) return;
  int64_t now = now_ms();
  if (now < s->next_try) return;
  s->unmount_kind = now >= s->detach_at ? UNMOUNT_DETACH : UNMOUNT_WHEN_IDLE;
  s->unmounter = fuse_server_start_unmount(s->server, s->unmount_kind);
  if (s->unmounter < 0) {
    s->unmounter = 0;
    if (s->unmount_kind == UNMOUNT_DETACH) s->unmounted = true;
    s->next_try = now + UNMOUNT_RETRY_MS;
  }
}

static int poll_timeout(const struct supervision* s) {
  if (s->app_running || !serving(s) || s->unmounter != 0) return -1;
  int64_t wait = s->next_try - now_ms();
  return wait < 0 ? 0 : (int)wait;
}

int supervise_app(const struct app_launch* launch, const sigset_t* app_mask,
                  struct fuse_server* server, int* wait_status, struct rt_error* err) {
  sigset_t set;
  supervisor_signal_set(&set);
  int sfd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sfd < 0) return rt_fail_errno(err, errno, "cannot watch signals");

  fflush(NULL);
  pid_t app = fork();
  if (app < 0) {
    close(sfd);
    return rt_fail_errno(err, errno, "cannot start the application");
  }
  if (app == 0) {
    sigprocmask(SIG_SETMASK, app_mask, NULL);
    exec_app(launch);
  }
  signal(SIGPIPE, SIG_IGN);
  // The runtime itself holds on to no directory, so it never keeps any mount busy.
  if (chdir("/") != 0) {
  }

  struct supervision s = {.app = app, .app_running = true, .server = server};
  while (s.app_running || serving(&s) || s.unmounter != 0) {
    struct pollfd fds[2] = {{.fd = sfd, .events = POLLIN}, {.fd = -1}};
    if (serving(&s)) fds[1] = (struct pollfd){.fd = fuse_server_fd(server), .events = POLLIN};
    int ready = poll(fds, 2, poll_timeout(&s));
    if (ready < 0 && errno != EINTR) {
      rt_fail_errno(err, errno, "cannot wait for the application");
      break;
    }
    if (ready > 0 && fds[0].revents != 0) read_signals(&s, sfd);
    if (ready > 0 && fds[1].fd >= 0 && fds[1].revents != 0 && serving(&s)) {
      if (!fuse_server_serve_one(server)) server->connected = false;
    }
    maybe_start_unmount(&s);
  }
  close(sfd);
  if (s.app_running) return -1;
  *wait_status = s.app_status;
  return 0;
}
