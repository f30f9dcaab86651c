// Start-up time and memory of the shell beside the floor program, on the
// same page: exec -> first window mapped, exec -> the page's own load report
// (its script's last line), exec -> main shown for the shell and exec -> the
// engine's load finished for the floor (its window's role turns "loaded"),
// and the total PSS of the process tree once loaded. The shell shows main at
// the engine's load finished, which comes after the page's report once the
// page's media and other subresources are in. Runs in a desktop session of
// its own (bench/startup.sh).
//
//   startup_bench SHELL FLOOR SERVER SITE RUNS

#include "desktop_probe.h"
#include "spread.h"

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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using namespace kevo::bench;

constexpr int kPort = KEVO_BENCH_PORT;

long pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string key; in >> key;) {
    if (key == "Pss:") {
      long value = 0;
      in >> value;
      return value;
    }
    in.ignore(4096, '\n');
  }
  return 0;
}

struct Run {
  double first_mapped_ms = 0;
  double loaded_ms = 0;
  double main_shown_ms = 0;
  double engine_loaded_ms = 0;  // the floor's
  long pss_kib = 0;
  int processes = 0;
};

// The main page's load reports in the log so far; the mini-player's page
// reports its own load too, often first.
std::size_t load_reports(const std::string& path) {
  std::ifstream in(path);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(R"("page":"index","event":"load")") != std::string::npos) ++count;
  }
  return count;
}

Run measure(Display* d, const std::vector<std::string>& argv, const std::string& reports,
            bool is_shell) {
  const std::string home = fs::temp_directory_path() / ("kevo-bench-" + std::to_string(getpid()));
  const std::size_t reports_before = load_reports(reports);
  const auto start = Clock::now();
  const pid_t pid = start_in_fresh_home(argv, home);
  auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  Run run;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    auto roles = viewable_roles(d, {pid});
    if (run.first_mapped_ms == 0 && !roles.empty()) run.first_mapped_ms = ms();
    if (is_shell && run.main_shown_ms == 0 &&
        std::find(roles.begin(), roles.end(), "main") != roles.end()) {
      run.main_shown_ms = ms();
    }
    if (!is_shell && run.engine_loaded_ms == 0 &&
        std::find(roles.begin(), roles.end(), "loaded") != roles.end()) {
      run.engine_loaded_ms = ms();
    }
    if (run.loaded_ms == 0 && load_reports(reports) > reports_before) run.loaded_ms = ms();
    if (run.first_mapped_ms > 0 && run.loaded_ms > 0 &&
        (is_shell ? run.main_shown_ms > 0 : run.engine_loaded_ms > 0)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Memory once the page has settled.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  for (pid_t p : process_tree(pid)) {
    run.pss_kib += pss_kib(p);
    ++run.processes;
  }
  end_group(pid);
  fs::remove_all(home);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: startup_bench SHELL FLOOR SERVER SITE RUNS\n");
    return 2;
  }
  const std::string shell = argv[1], floor = argv[2], server = argv[3], site = argv[4];
  const int runs = std::atoi(argv[5]);
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;

  // One log per run of the bench: benches in other sessions share /tmp.
  const std::string reports =
      fs::temp_directory_path() / ("kevo-bench-reports-" + std::to_string(getpid()));
  fs::remove(reports);
  const pid_t server_pid = start_page_server(server, site, kPort, reports);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string url = "http://127.0.0.1:" + std::to_string(kPort);

  std::vector<double> s_map, s_load, s_main, f_map, f_load, f_engine, s_pss, f_pss;
  int s_procs = 0, f_procs = 0;
  for (int i = 0; i < runs; ++i) {
    Run s = measure(d, {shell}, reports, true);
    Run f = measure(d, {floor, url}, reports, false);
    s_map.push_back(s.first_mapped_ms);
    s_load.push_back(s.loaded_ms);
    s_main.push_back(s.main_shown_ms);
    s_pss.push_back(s.pss_kib / 1024.0);
    s_procs = s.processes;
    f_map.push_back(f.first_mapped_ms);
    f_load.push_back(f.loaded_ms);
    f_engine.push_back(f.engine_loaded_ms);
    f_pss.push_back(f.pss_kib / 1024.0);
    f_procs = f.processes;
  }
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  fs::remove(reports);

  // Each run starts the shell and then the floor, so the ratio is taken run
  // by run: both saw about the same load.
  auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (b[i] > 0) r.push_back(a[i] / b[i]);
    }
    return spread_of(r);
  };
  std::printf(
      "start-up, %d runs, shell then floor each run (ratio: run by run, median [min-max])\n", runs);
  auto row = [&](const char* name, const std::vector<double>& a, const std::vector<double>& b,
                 const char* unit, double target) {
    const Spread r = ratios(a, b);
    std::printf("%-42s shell %s | floor %s | %.2fx [%.2f-%.2f]", name,
                describe(spread_of(a), unit).c_str(), describe(spread_of(b), unit).c_str(),
                r.median, r.min, r.max);
    if (target > 0) std::printf("  %s <= %.2fx", mark(r.median <= target), target);
    std::printf("\n");
  };
  row("exec -> splash / first window", s_map, f_map, "ms", 0.6);
  row("exec -> page's load report", s_load, f_load, "ms", 0);
  row("exec -> main shown / floor's report", s_main, f_load, "ms", 0);
  row("exec -> main shown / floor's load finished", s_main, f_engine, "ms", 1.1);
  row("total PSS after load", s_pss, f_pss, "MiB", 0);
  std::printf("%-42s %7d      %7d\n", "processes in the tree", s_procs, f_procs);
  XCloseDisplay(d);
  return 0;
}
