// exec -> exit of a second launch handing over to a running shell, and every
// top-level window created or mapped on the display while it ran (the root
// window's CreateNotify and MapNotify). Runs in the session of handover.sh,
// with the first instance already holding the bus name.
//
//   handover_bench SHELL LAUNCHES FIRST_PID

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "desktop_probe.h"
#include "spread.h"

using namespace kevo::bench;

namespace {

struct Seen {
  int created = 0;
  int mapped = 0;
};

Seen drain(Display* d) {
  Seen seen;
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == CreateNotify) ++seen.created;
    if (event.type == MapNotify) ++seen.mapped;
  }
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: handover_bench SHELL LAUNCHES FIRST_PID\n");
    return 2;
  }
  const char* shell = argv[1];
  const int launches = std::atoi(argv[2]);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  XSetErrorHandler(ignore_x_errors);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // The first instance is settled once main is on screen and the display has
  // been quiet for a second: what is created or mapped later is the launches'.
  const pid_t first = static_cast<pid_t>(std::atol(argv[3]));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto main_shown = [&] {
    auto roles = viewable_roles(d, process_tree(first));
    return std::find(roles.begin(), roles.end(), "main") != roles.end();
  };
  while (!main_shown() && std::chrono::steady_clock::now() < deadline) usleep(20'000);
  for (int quiet = 0; quiet < 10 && std::chrono::steady_clock::now() < deadline;) {
    usleep(100'000);
    const Seen seen = drain(d);
    quiet = seen.created + seen.mapped == 0 ? quiet + 1 : 0;
  }

  std::vector<double> took;
  Seen total;
  for (int i = 0; i < launches; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execl(shell, shell, "--bench-argument", nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    took.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "handover: launch %d ended with %d\n", i, status);
      return 1;
    }
    const Seen seen = drain(d);
    total.created += seen.created;
    total.mapped += seen.mapped;
  }
  const Spread s = spread_of(took);
  std::printf("second launch exec -> exit     %s, p95 %.0f ms   %s median <= 150, %s p95 <= 300\n",
              describe(s, "ms").c_str(), s.p95, mark(s.median <= 150), mark(s.p95 <= 300));
  std::printf("windows during %d launches    %d created, %d mapped on the root   %s none mapped\n",
              launches, total.created, total.mapped, mark(total.mapped == 0));
  XCloseDisplay(d);
  return 0;
}
