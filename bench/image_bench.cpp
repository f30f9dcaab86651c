// Start-up of the shell from its image beside the plain binary, on the same
// page: exec -> splash mapped and exec -> main shown over RUNS runs each, with
// n and the spread, the ratio of main shown against the last variant (the
// peer), and the CPU time of the launched process alone (for an image, the
// runtime serving it). The first variant is held to TARGET times the peer (0:
// no target). The windows belong to a child of the launched process when it
// is an image (the runtime starts AppRun, which execs the shell), so they are
// matched against the whole process tree. Runs in a desktop session of its
// own (bench/image.sh). With KEVO_IMAGE_BENCH_COLD=1 every start is cold.
//
//   image_bench SERVER SITE RUNS TARGET NAME=COMMAND NAME=COMMAND...
//
// A COMMAND of the form "VAR=VALUE PROGRAM" runs PROGRAM with VAR set.

#include "desktop_probe.h"
#include "spread.h"

#include <X11/Xlib.h>
#include <fcntl.h>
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
  double cpu_ms = 0;  // of the launched process alone, until main is shown
};

// User and system time of one process, from /proc/PID/stat.
double cpu_ms_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A cold start: the page cache keeps nothing of the program's file, nor of
// the host's libraries and shared data, that no running process maps. The
// files are dropped one by one rather than with the whole machine's cache, so
// that the other work on the machine keeps its own.
void drop_from_page_cache(const Variant& variant) {
  auto drop = [](const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  };
  drop(variant.program);
  for (const char* tree : {"/usr/lib/x86_64-linux-gnu", "/usr/share"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) drop(it->path());
    }
  }
}

Run measure(Display* d, const Variant& variant, bool cold) {
  if (cold) drop_from_page_cache(variant);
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
    if (run.main_ms == 0 && has("main")) {
      run.main_ms = ms();
      run.cpu_ms = cpu_ms_of(pid);
    }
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
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: image_bench SERVER SITE RUNS TARGET NAME=COMMAND NAME=COMMAND...\n");
    return 2;
  }
  const std::string server = argv[1], site = argv[2];
  const int runs = std::atoi(argv[3]);
  const double target = std::atof(argv[4]);
  const char* cold_variable = std::getenv("KEVO_IMAGE_BENCH_COLD");
  const bool cold = cold_variable != nullptr && std::string(cold_variable) == "1";
  std::vector<Variant> variants;
  for (int i = 5; i < argc; ++i) variants.push_back(parse_variant(argv[i]));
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

  // Runs are interleaved, so that a change of machine load touches every
  // variant; the ratios against the last variant, the peer, are taken run by
  // run for the same reason.
  std::vector<std::vector<Run>> runs_of(variants.size());
  std::map<std::string, int> missed;
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < variants.size(); ++k) {
      const Run r = measure(d, variants[k], cold);
      if (r.splash_ms == 0 || r.main_ms == 0) ++missed[variants[k].name];
      runs_of[k].push_back(r);
    }
  }
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);

  const std::vector<Run>& peer = runs_of.back();
  auto column = [](const std::vector<Run>& of, double Run::*field) {
    std::vector<double> v;
    for (const Run& r : of) {
      if (r.splash_ms > 0 && r.main_ms > 0) v.push_back(r.*field);
    }
    return spread_of(v);
  };
  auto ratio = [&](const std::vector<Run>& of, double Run::*field) {
    std::vector<double> v;
    for (std::size_t i = 0; i < of.size() && i < peer.size(); ++i) {
      if (of[i].*field > 0 && peer[i].*field > 0) v.push_back(of[i].*field / peer[i].*field);
    }
    return spread_of(v);
  };
  std::printf("%s cache, %d runs each, against %s (ratio: run by run, median [min-max])\n",
              cold ? "cold" : "warm", runs, variants.back().name.c_str());
  for (std::size_t k = 0; k < variants.size(); ++k) {
    const char* name = variants[k].name.c_str();
    const Spread main_ratio = ratio(runs_of[k], &Run::main_ms);
    std::printf("%-22s splash mapped %s\n", name,
                describe(column(runs_of[k], &Run::splash_ms), "ms").c_str());
    std::printf("%-22s main shown    %s", "",
                describe(column(runs_of[k], &Run::main_ms), "ms").c_str());
    if (k + 1 < variants.size()) {
      std::printf(" | %.2fx [%.2f-%.2f]", main_ratio.median, main_ratio.min, main_ratio.max);
      if (k == 0 && target > 0)
        std::printf("  %s <= %.2fx", mark(main_ratio.median <= target), target);
    }
    if (missed[name]) std::printf("   (%d of %d runs showed no window)", missed[name], runs);
    std::printf("\n%-22s CPU of the launched process alone, to main shown: %s\n", "",
                describe(column(runs_of[k], &Run::cpu_ms), "ms").c_str());
  }
  XCloseDisplay(d);
  return 0;
}
