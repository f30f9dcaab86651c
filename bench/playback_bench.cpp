// CPU time of the whole process tree while the demo page plays its music, the
// shell beside the floor program on the same page: playback is started the
// way each is driven (the shell by the play/pause media key, the floor by
// evaluating the same bridge call), then user + system time is summed over
// every process of the tree for a fixed span. Runs in the desktop session of
// playback.sh, which provides a sound server whose sink consumes samples in
// real time (so the engine does the work a real sound card would ask of it).
//
//   playback_bench SHELL FLOOR SERVER SITE RUNS SECONDS
//
// With KEVO_PLAYBACK_THREADS set, each span also says where its CPU went, by
// thread.

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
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
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop_probe.h"
#include "spread.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kevo::bench;

namespace {

constexpr int kPort = KEVO_BENCH_PORT;
constexpr const char* kToggle = "window.__kevoDesktopBridge.togglePlay()";

std::size_t lines(const std::string& path) {
  std::ifstream in(path);
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// utime + stime of a process or thread, in clock ticks, and its name.
struct Usage {
  long long ticks = 0;
  std::string name;
};

// Reads a /proc .../stat file; nothing for one that has ended (an ended
// process that is not reaped yet still has its entry, in state Z).
std::optional<Usage> usage_of(const std::string& stat) {
  std::ifstream in(stat);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  if (text.compare(close + 2, 1, "Z") == 0) return {};
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return Usage{utime + stime, text.substr(open + 1, close - open - 1)};
}

std::map<pid_t, Usage> cpu_ticks(pid_t root) {
  std::map<pid_t, Usage> usage;
  for (pid_t pid : process_tree(root)) {
    if (auto u = usage_of("/proc/" + std::to_string(pid) + "/stat")) usage[pid] = *u;
  }
  return usage;
}

// Every thread of the tree, keyed by its id, named "process/thread".
std::map<pid_t, Usage> thread_ticks(pid_t root) {
  std::map<pid_t, Usage> usage;
  for (pid_t pid : process_tree(root)) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const auto process = usage_of(dir + "/stat");
    std::error_code gone;
    for (const auto& task : fs::directory_iterator(dir + "/task", gone)) {
      if (auto u = usage_of(task.path() / "stat"); u && process) {
        u->name = process->name + "/" + u->name;
        usage[std::stoi(task.path().filename())] = *u;
      }
    }
  }
  return usage;
}

// Where a span's CPU went, by thread name (threads of one name summed), the
// largest first, in per cent of one core.
void print_threads(const char* who, const std::map<pid_t, Usage>& first,
                   const std::map<pid_t, Usage>& last, double elapsed) {
  std::map<std::string, long long> by_name;
  for (const auto& [tid, now] : last) {
    auto was = first.find(tid);
    by_name[now.name] += now.ticks - (was == first.end() ? 0 : was->second.ticks);
  }
  std::vector<std::pair<long long, std::string>> sorted;
  for (const auto& [name, ticks] : by_name) sorted.emplace_back(ticks, name);
  std::sort(sorted.rbegin(), sorted.rend());
  const double per_cent = 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
  std::fprintf(stderr, "playback: %s by thread:", who);
  for (std::size_t i = 0; i < sorted.size() && i < 12 && sorted[i].first > 0; ++i) {
    std::fprintf(stderr, "  %s %.1f", sorted[i].second.c_str(),
                 static_cast<double>(sorted[i].first) * per_cent);
  }
  std::fprintf(stderr, "\n");
}

// What the sound server has from the page: an element that has loaded its
// track keeps a stream, corked while it is paused; only an uncorked one plays.
enum class Stream { Absent, Corked, Playing };

Stream stream_state() {
  FILE* out = popen("LC_ALL=C pactl list sink-inputs 2>/dev/null", "r");
  if (!out) return Stream::Absent;
  char line[256];
  Stream state = Stream::Absent;
  while (std::fgets(line, sizeof line, out)) {
    const std::string_view text(line);
    if (text.find("Corked: no") != std::string_view::npos) state = Stream::Playing;
    if (text.find("Corked: yes") != std::string_view::npos && state == Stream::Absent) {
      state = Stream::Corked;
    }
  }
  pclose(out);
  return state;
}

// Polls every 50 ms until the stream is at least `wanted`, for at most `limit`.
bool wait_for(Stream wanted, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (stream_state() < wanted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

struct Launched {
  pid_t pid = -1;
  int to_child = -1;
  std::string home;
};

Launched launch(const std::vector<std::string>& argv) {
  Launched child;
  child.home = fs::temp_directory_path() / ("kevo-playback-" + std::to_string(getpid()));
  fs::remove_all(child.home);
  fs::create_directories(child.home + "/.config");
  int in[2];
  if (pipe(in) != 0) std::exit(1);
  child.pid = fork();
  if (child.pid == 0) {
    dup2(in[0], 0);
    close(in[1]);
    setenv("HOME", child.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (child.home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (child.home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (child.home + "/.cache").c_str(), 1);
    setpgid(0, 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  child.to_child = in[1];
  return child;
}

void end(Launched& child) {
  kill(-child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.to_child);
  fs::remove_all(child.home);
}

// Seconds of CPU per second of playback, or why the span tells nothing: the
// track never loaded or never played, or a process of the tree ended inside
// the span (an ended web process takes its CPU time with it).
struct Measured {
  double cpu = 0;
  std::string fault;
};

Measured measure(Display* d, const std::vector<std::string>& argv, bool is_shell,
                 const std::string& reports, int seconds) {
  const std::size_t before = lines(reports);
  Launched child = launch(argv);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (lines(reports) == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  // Past the start-up transient, and with the track loaded (the page renders
  // it first): a play asked before that would start later, outside the
  // user's gesture, which the engine refuses. Then playback as a user
  // starts it.
  std::this_thread::sleep_for(5s);
  if (!wait_for(Stream::Corked, 30s)) {
    end(child);
    return {0, "never loaded its track"};
  }
  if (is_shell) {
    const KeyCode play = XKeysymToKeycode(d, XF86XK_AudioPlay);
    XTestFakeKeyEvent(d, play, True, CurrentTime);
    XTestFakeKeyEvent(d, play, False, CurrentTime);
    XSync(d, False);
  } else {
    (void)!write(child.to_child, "\n", 1);
  }
  if (!wait_for(Stream::Playing, 15s)) {
    end(child);
    return {0, "never played its stream"};
  }
  std::this_thread::sleep_for(3s);
  const bool by_thread = std::getenv("KEVO_PLAYBACK_THREADS") != nullptr;
  const auto first_threads = by_thread ? thread_ticks(child.pid) : std::map<pid_t, Usage>{};
  const auto first = cpu_ticks(child.pid);
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto last = cpu_ticks(child.pid);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (by_thread) {
    print_threads(is_shell ? "the shell" : "the floor", first_threads, thread_ticks(child.pid),
                  elapsed);
  }
  end(child);
  // Both programs now and then lose a web process inside the span. Only one
  // that had done a tenth of the tree's work before the span takes a share
  // that matters with it.
  if (!first.contains(child.pid) || !last.contains(child.pid)) {
    return {0, "ended before the span was over"};
  }
  long long before_span = 0;
  for (const auto& [pid, was] : first) before_span += was.ticks;
  for (const auto& [pid, was] : first) {
    if (!last.contains(pid) && was.ticks * 10 >= before_span) {
      return {0, "lost " + was.name + " (" + std::to_string(pid) + ") in the span"};
    }
  }
  long long used = 0;
  for (const auto& [pid, now] : last) {
    auto was = first.find(pid);
    used += now.ticks - (was == first.end() ? 0 : was->second.ticks);
  }
  return {static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed, {}};
}

// A span that tells nothing is taken again, a few times, and said so.
constexpr int kTries = 3;

bool measure_into(std::vector<double>& into, const char* who, Display* d,
                  const std::vector<std::string>& argv, bool is_shell, const std::string& reports,
                  int seconds) {
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    const Measured m = measure(d, argv, is_shell, reports, seconds);
    if (m.fault.empty()) {
      // Per cent of one core.
      into.push_back(m.cpu * 100);
      return true;
    }
    std::fprintf(stderr, "playback: %s %s (try %d of %d)\n", who, m.fault.c_str(), attempt, kTries);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: playback_bench SHELL FLOOR SERVER SITE RUNS SECONDS\n");
    return 2;
  }
  const std::string shell = argv[1], floor = argv[2], server = argv[3], site = argv[4];
  const int runs = std::atoi(argv[5]);
  const int seconds = std::atoi(argv[6]);
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;

  const std::string reports = fs::temp_directory_path() / "kevo-playback-reports";
  fs::remove(reports);
  const pid_t server_pid = fork();
  if (server_pid == 0) {
    execl(server.c_str(), server.c_str(), "--port", std::to_string(kPort).c_str(), "--root",
          site.c_str(), "--report-log", reports.c_str(), nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(500ms);
  const std::string url = "http://127.0.0.1:" + std::to_string(kPort);

  std::vector<double> s_cpu, f_cpu;
  for (int i = 0; i < runs; ++i) {
    if (!measure_into(s_cpu, "the shell", d, {shell}, true, reports, seconds) ||
        !measure_into(f_cpu, "the floor", d, {floor, url, "--eval", kToggle}, false, reports,
                      seconds)) {
      kill(server_pid, SIGTERM);
      return 1;
    }
    std::printf("run %d: shell %.1f %%, floor %.1f %%\n", i + 1, s_cpu.back(), f_cpu.back());
    std::fflush(stdout);
  }
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);

  // Each run plays the shell and then the floor, so the ratio is taken run by
  // run: both spans of a run saw about the same load on the machine.
  std::vector<double> ratio;
  for (std::size_t i = 0; i < s_cpu.size() && i < f_cpu.size(); ++i) {
    if (f_cpu[i] > 0) ratio.push_back(s_cpu[i] / f_cpu[i]);
  }
  const Spread r = spread_of(ratio);
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  std::printf(
      "playback CPU of the tree, %d s     shell %s   floor %s   %.2fx [%.2f-%.2f] run by run   "
      "%s <= 1.05x   (machine load %.1f)\n",
      seconds, describe(spread_of(s_cpu), "%", 1).c_str(),
      describe(spread_of(f_cpu), "%", 1).c_str(), r.median, r.min, r.max,
      mark(r.n > 0 && r.median <= 1.05), load);
  XCloseDisplay(d);
  return 0;
}
