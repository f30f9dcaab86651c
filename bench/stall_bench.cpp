// Repeated starts of one program against the demo page, each with a deadline:
// a start stalls when its page has not reported its load (the page's first
// request of its own to the server) and shown its window by then. For the
// shell, shown means main mapped (the splash hands over only once the page
// loaded), and the mini-player's page must report its load as well. Runs in
// a desktop session of its own (bench/startup_stall.sh loads the machine).
//
//   stall_bench shell|floor PROGRAM SERVER SITE STARTS DEADLINE_S

#include "desktop_probe.h"

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using namespace kevo::bench;

constexpr int kPort = KEVO_BENCH_PORT;

enum class Kind { Shell, Floor };

// Starts out as a failure, so a start that runs into its deadline needs no further marking. A
// first_report_ms of 0 means that no index report was seen.
struct Start {
  bool stalled = true;
  bool mini_loaded = false;
  double first_report_ms = 0;
};

// Reads the whole file again on each call; a file that does not exist yet gives an empty result,
// the same as no reports.
std::vector<std::string> lines_after(const std::string& path, std::size_t skip) {
  std::ifstream in(path);
  std::vector<std::string> result;
  std::size_t n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    if (n >= skip) result.push_back(line);
  }
  return result;
}

// Plain text search, not JSON parsing: the two keys must stand side by side, in this order and
// without spaces. The closing quote keeps a longer page name from matching.
bool has_report(const std::vector<std::string>& reports, const std::string& page) {
  const std::string wanted = "\"page\":\"" + page + "\",\"event\":\"load\"";
  return std::any_of(reports.begin(), reports.end(),
                     [&](const std::string& line) { return line.find(wanted) != line.npos; });
}

Start start_once(Display* d, Kind kind, const std::vector<std::string>& argv,
                 const std::string& reports, std::chrono::seconds deadline_after) {
  const std::string home = fs::temp_directory_path() / ("kevo-stall-" + std::to_string(getpid()));
  // All starts share one log, so the lines already there are counted before the launch; counting
  // later could skip a quick report from this start.
  const std::size_t before = lines_after(reports, 0).size();
  const auto start = Clock::now();
  const pid_t pid = start_in_fresh_home(argv, home);
  Start result;
  const auto deadline = start + deadline_after;
  while (Clock::now() < deadline) {
    const auto seen = lines_after(reports, before);
    if (result.first_report_ms == 0 && has_report(seen, "index")) {
      // This is the time at which the poll noticed the report, so it can lag the report by a 20 ms
      // sleep plus the work of one pass.
      result.first_report_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    result.mini_loaded = has_report(seen, "mini-player");
    // The process tree is read afresh on each pass, so windows of processes spawned later are
    // found too.
    const auto roles = viewable_roles(d, process_tree(pid));
    const bool shown = kind == Kind::Shell
                           ? std::find(roles.begin(), roles.end(), "main") != roles.end()
                           : !roles.empty();
    // The conditions may come true in any order, but the window must be viewable in the same pass
    // that finds the reports present.
    if (result.first_report_ms > 0 && shown && (kind == Kind::Floor || result.mini_loaded)) {
      result.stalled = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The programs are ended before their home is removed. The path depends only on the bench's own
  // pid, so the next start uses it again.
  end_group(pid);
  fs::remove_all(home);
  return result;
}

// Tries for about 10 seconds (500 times 20 ms), with a new socket for each attempt.
bool wait_for_port(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 500; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: stall_bench shell|floor PROGRAM SERVER SITE STARTS DEADLINE_S\n");
    return 2;
  }
  const Kind kind = std::string(argv[1]) == "shell" ? Kind::Shell : Kind::Floor;
  const std::string program = argv[2], server = argv[3], site = argv[4];
  const int starts = std::atoi(argv[5]);
  const auto deadline = std::chrono::seconds(std::atoi(argv[6]));
  // Windows can vanish between being listed and being queried, and Xlib's default error handler
  // would end the bench then.
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "stall_bench: no display\n");
    return 1;
  }

  const std::string reports =
      fs::temp_directory_path() / ("kevo-stall-reports-" + std::to_string(getpid()));
  fs::remove(reports);
  const pid_t server_pid = start_page_server(server, site, kPort, reports);
  // Starts begin only once the server accepts connections, so its own start-up time does not count
  // against the first one.
  if (!wait_for_port(kPort)) {
    std::fprintf(stderr, "stall_bench: the page server did not start\n");
    kill(server_pid, SIGTERM);
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(kPort);
  std::vector<std::string> command{program};
  if (kind == Kind::Floor) command.push_back(url);

  int stalls = 0, mini_missing = 0;
  std::vector<double> first_report;
  for (int i = 0; i < starts; ++i) {
    const Start s = start_once(d, kind, command, reports, deadline);
    std::fprintf(stderr, "start %d: %s, first report %.0f ms\n", i + 1,
                 s.stalled ? "stalled" : "loaded", s.first_report_ms);
    if (s.stalled) ++stalls;
    if (kind == Kind::Shell && !s.mini_loaded) ++mini_missing;
    // A stalled start that did report still adds its time, so n can exceed the number of loaded
    // starts: of 20 starts with 3 stalled, one of them after its report, n is 18.
    if (s.first_report_ms > 0) first_report.push_back(s.first_report_ms);
  }
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  fs::remove(reports);
  XCloseDisplay(d);

  std::printf("%-8s stalled %3d of %3d", argv[1], stalls, starts);
  if (kind == Kind::Shell) std::printf("  mini-player page missing %3d", mini_missing);
  std::printf("  first report ms: median %.0f p95 %.0f max %.0f (n=%zu)\n",
              percentile(first_report, 0.5), percentile(first_report, 0.95),
              percentile(first_report, 1.0), first_report.size());
  return 0;
}
