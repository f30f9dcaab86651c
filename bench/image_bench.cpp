// Start-up of the shell from its image beside the plain binary, on the same
// page: exec -> splash mapped and exec -> main shown, the median of RUNS runs
// each. The windows belong to a child of the launched process when it is an
// image (the runtime starts AppRun, which execs the shell), so they are
// matched against the whole process tree. Runs in a desktop session of its
// own (bench/image.sh).
//
//   image_bench SERVER SITE RUNS NAME=COMMAND [NAME=COMMAND...]
//
// A COMMAND of the form "VAR=VALUE PROGRAM" runs PROGRAM with VAR set.

#include "desktop_probe.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using namespace kevo::bench;

constexpr int kPort = KEVO_BENCH_PORT;

struct Variant {
  std::string name;
  std::optional<std::pair<std::string, std::string>> variable;
  std::string program;
};

Variant parse_variant(const std::string& spec) {
  Variant v;
  const auto eq = spec.find('=');
  v.name = spec.substr(0, eq);
  std::string command = spec.substr(eq + 1);
  if (const auto space = command.find(' '); space != std::string::npos) {
    const std::string assignment = command.substr(0, space);
    const auto inner = assignment.find('=');
    v.variable = {assignment.substr(0, inner), assignment.substr(inner + 1)};
    command = command.substr(space + 1);
  }
  v.program = command;
  return v;
}

struct Run {
  double splash_ms = 0;
  double main_ms = 0;
};

Run measure(Display* d, const Variant& variant) {
  const std::string home =
      fs::temp_directory_path() / ("kevo-image-bench-" + std::to_string(getpid()));
  const auto start = Clock::now();
  const pid_t pid = start_in_fresh_home({variant.program}, home, variant.variable);
  auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  Run run;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && (run.splash_ms == 0 || run.main_ms == 0)) {
    const auto roles = viewable_roles(d, process_tree(pid));
    const auto has = [&](const char* role) {
      return std::find(roles.begin(), roles.end(), role) != roles.end();
    };
    if (run.splash_ms == 0 && has("splash")) run.splash_ms = ms();
    if (run.main_ms == 0 && has("main")) run.main_ms = ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // SIGTERM to the launched process: an image unmounts or removes its copy
  // on the way out, and the next run must not find it busy.
  kill(pid, SIGTERM);
  for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  end_group(pid);
  fs::remove_all(home);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: image_bench SERVER SITE RUNS NAME=COMMAND...\n");
    return 2;
  }
  const std::string server = argv[1], site = argv[2];
  const int runs = std::atoi(argv[3]);
  std::vector<Variant> variants;
  for (int i = 4; i < argc; ++i) variants.push_back(parse_variant(argv[i]));
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;

  pid_t server_pid = fork();
  if (server_pid == 0) {
    execl(server.c_str(), server.c_str(), "--port", std::to_string(kPort).c_str(), "--root",
          site.c_str(), nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::map<std::string, std::vector<double>> splash, main_shown;
  std::map<std::string, int> missed;
  for (int i = 0; i < runs; ++i) {
    // Interleaved, so that a change of machine load touches every variant.
    for (const auto& v : variants) {
      const Run r = measure(d, v);
      if (r.splash_ms == 0 || r.main_ms == 0) {
        ++missed[v.name];
        continue;
      }
      splash[v.name].push_back(r.splash_ms);
      main_shown[v.name].push_back(r.main_ms);
    }
  }
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);

  std::printf("%-22s %22s %20s\n", "median of runs", "exec -> splash mapped", "exec -> main shown");
  for (const auto& v : variants) {
    std::printf("%-22s %19.0f ms %17.0f ms", v.name.c_str(), median(splash[v.name]),
                median(main_shown[v.name]));
    if (missed[v.name]) std::printf("   (%d of %d runs showed no window)", missed[v.name], runs);
    std::printf("\n");
  }
  XCloseDisplay(d);
  return 0;
}
