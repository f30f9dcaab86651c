// Key press to page: how long after an XTest press of the next-track key the
// page's bridge method runs in the shell, beside how long the floor program
// takes from asking script evaluation to the same page running the same
// script, with a few busy loops beside it (KEVO_BENCH_BUSY_LOOPS, default 2).
// Both are read on the page's own clock when the method runs (page_clock.h).
// Before that, the idle cost of each: context switches of the whole process
// tree in each second from the page's load on, summed over 10 s spans, and
// when the tree settled (the end of its last busy second). The idle phase is
// measured in further starts of both programs on the page as the frontend
// serves it, not isolated (KEVO_BENCH_IDLE_RUNS, default 3 each), shell then
// floor each time; the idle phase before the presses, on the isolated page,
// is printed apart.
//
// Runs inside a desktop session (tests/e2e/session.sh); see key_latency.sh.

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "idle_wakeups.h"
#include "page_clock.h"
#include "spread.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPort = KEVO_BENCH_PORT;
constexpr int kWarmup = 20;

int presses() {
  const char* text = std::getenv("KEVO_BENCH_PRESSES");
  return text ? std::max(1, std::atoi(text)) : 500;
}

int busy_loops() {
  const char* text = std::getenv("KEVO_BENCH_BUSY_LOOPS");
  return text ? std::max(0, std::atoi(text)) : 2;
}

// Processes that only spin, for the load the presses are measured under.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long spins = 0;
        for (;;) spins = spins + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> pids_;
};

double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// KEVO_BENCH_TRACE=1 lists each press's CLOCK_MONOTONIC time (ns) and its
// latency (ms) on stderr, to line up with a scheduler trace (perf record -k mono).
void trace(const char* who, long long at, double ms) {
  if (std::getenv("KEVO_BENCH_TRACE")) std::fprintf(stderr, "SAMPLE %s %lld %.3f\n", who, at, ms);
}

// The page: the bridge object, whose methods tell the server at once with
// the page's time, and nothing else running, so that an idle page costs
// nothing of its own.
constexpr const char* kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>bench</title>
<script>
  const hit = (name) => fetch('/hit', { method: 'POST',
    body: name + ' ' + (performance.timeOrigin + performance.now()), keepalive: true });
  window.__kevoDesktopBridge = {
    togglePlay() { hit('togglePlay'); },
    next() { hit('next'); },
    prev() { hit('prev'); },
  };
  window.addEventListener('load', () => fetch('/ready', { method: 'POST', body: '1' }));
</script></head><body><h1>bench</h1></body></html>
)html";

// Cross-origin isolation (the headers of page_clock.h) gives the page the
// clock the presses are timed on. It also moves where the engine runs the
// page: a load of an isolated page goes to a new web process, so the shell's
// main page leaves the process its mini-player shares with it. The frontend
// is not isolated, so the idle phase is measured on the plain page too.
enum class Isolation { Isolated, Plain };

// The page server, on a thread and main context of its own so that its
// timestamps do not wait for anything the driver does.
class PageServer {
 public:
  PageServer() {
    std::mutex started_mutex;
    std::condition_variable started;
    bool up = false;
    thread_ = std::thread([&] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      SoupServer* server = soup_server_new(nullptr, nullptr);
      soup_server_add_handler(server, nullptr, on_request, this, nullptr);
      GError* error = nullptr;
      GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
      GSocketAddress* address = g_inet_socket_address_new(loopback, kPort);
      if (!soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), &error)) {
        std::fprintf(stderr, "bench: cannot listen on %d: %s\n", kPort, error->message);
        std::exit(1);
      }
      g_object_unref(address);
      g_object_unref(loopback);
      {
        std::lock_guard lock(started_mutex);
        up = true;
      }
      started.notify_all();
      g_main_loop_run(loop_);
      soup_server_disconnect(server);
      g_object_unref(server);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    std::unique_lock lock(started_mutex);
    started.wait(lock, [&] { return up; });
  }

  ~PageServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  // The page as the frontend serves it, or cross-origin isolated for the
  // page's fine clock, from the next load on.
  void reset(Isolation isolation) {
    std::lock_guard lock(mutex_);
    hits_.clear();
    ready_ = false;
    isolated_ = isolation == Isolation::Isolated;
  }

  bool wait_ready(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready_; });
  }

  // The arrival time of hit number `n` (counting from 1).
  struct Hit {
    double page_ms = 0;     // when the page's method ran, on the page's clock
    double arrived_ms = 0;  // its arrival here, CLOCK_REALTIME
  };

  std::optional<Hit> wait_hit(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return hits_.size() >= n; })) return std::nullopt;
    return hits_[n - 1];
  }

  std::size_t hit_count() {
    std::lock_guard lock(mutex_);
    return hits_.size();
  }

 private:
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                         gpointer data) noexcept {
    const double arrived = kevo::bench::realtime_ms();
    auto* self = static_cast<PageServer*>(data);
    const std::string where = path;
    if (where == "/hit" || where == "/ready") {
      {
        std::lock_guard lock(self->mutex_);
        if (where == "/hit") {
          SoupMessageBody* body = soup_server_message_get_request_body(message);
          g_autoptr(GBytes) bytes = soup_message_body_flatten(body);
          gsize size = 0;
          const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
          const auto stamped = kevo::bench::parse_stamped(std::string_view(text ? text : "", size));
          // A hit without the page's time counts as run when it arrived.
          self->hits_.push_back(Hit{stamped.page_ms.value_or(arrived), arrived});
        } else {
          self->ready_ = true;
        }
      }
      self->changed_.notify_all();
      soup_server_message_set_status(message, 204, nullptr);
      return;
    }
    if (where == "/" || where == "/index.html") {
      soup_server_message_set_status(message, 200, nullptr);
      if (self->isolated_) kevo::bench::isolate_page(message);
      soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kPage,
                                       std::strlen(kPage));
      return;
    }
    soup_server_message_set_status(message, 404, nullptr);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Hit> hits_;
  bool ready_ = false;
  std::atomic<bool> isolated_{true};
};

// KEVO_BENCH_CHILD_LOG=DIR keeps the standard error of each program's whole
// tree (its web processes write there too, e.g. JavaScriptCore's JSC_logGC)
// in DIR/<program>-<pid>.log, each line after the CLOCK_MONOTONIC second it
// was read at, beside the moment of the page's load.
class ChildLog {
 public:
  ChildLog(const std::string& path, int fd) : file_(std::fopen(path.c_str(), "w")), fd_(fd) {
    if (!file_) std::exit(1);
    thread_ = std::thread([this] {
      std::string pending;
      char buffer[4096];
      for (;;) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) {
          if (stop_) break;
          continue;
        }
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          write_line(pending.substr(0, end));
          pending.erase(0, end + 1);
        }
      }
    });
  }
  ~ChildLog() {
    stop_ = true;
    thread_.join();
    close(fd_);
    std::fclose(file_);
  }
  ChildLog(const ChildLog&) = delete;
  ChildLog& operator=(const ChildLog&) = delete;

  void write_line(const std::string& line) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(file_, "%ld.%03ld %s\n", static_cast<long>(now.tv_sec), now.tv_nsec / 1'000'000,
                 line.c_str());
    std::fflush(file_);
  }

 private:
  FILE* file_;
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A child process with its own HOME and XDG folders, a pipe to its standard
// input and one from its standard output.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args) {
    char pattern[] = "/tmp/kevo-bench.XXXXXX";
    home_ = mkdtemp(pattern);
    int in[2], out[2], err[2] = {-1, -1};
    if (pipe(in) != 0 || pipe(out) != 0) std::exit(1);
    const char* log_dir = std::getenv("KEVO_BENCH_CHILD_LOG");
    if (log_dir && pipe(err) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      setenv("HOME", home_.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
      setenv("NO_AT_BRIDGE", "1", 1);
      setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (log_dir) {
        dup2(err[1], 2);
        close(err[0]);
      } else {
        dup2(open("/dev/null", O_WRONLY), 2);
      }
      close(in[1]);
      close(out[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = fdopen(out[0], "r");
    if (log_dir) {
      close(err[1]);
      const std::string name = std::filesystem::path(program).filename();
      log_ = std::make_unique<ChildLog>(
          std::string(log_dir) + "/" + name + "-" + std::to_string(pid_) + ".log", err[0]);
    }
  }

  ~Child() {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    log_.reset();
    close(to_child_);
    std::fclose(from_child_);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  [[nodiscard]] pid_t pid() const { return pid_; }

  void write_line() { (void)!write(to_child_, "\n", 1); }

  // Marks a moment (the page's load) in the log of standard error, if kept.
  void mark(const std::string& what) {
    if (log_) log_->write_line("---- bench: " + what);
  }

  std::optional<long long> read_number() {
    char line[64];
    if (!std::fgets(line, sizeof line, from_child_)) return std::nullopt;
    return std::atoll(line);
  }

 private:
  pid_t pid_ = -1;
  std::string home_;
  int to_child_ = -1;
  FILE* from_child_ = nullptr;
  std::unique_ptr<ChildLog> log_;
};

std::string page_url() {
  return "http://127.0.0.1:" + std::to_string(kPort) + "/";
}

struct Run {
  kevo::bench::Spread latency;  // press or evaluation -> the page's method runs (ms)
  kevo::bench::Spread request;  // the page's report -> our server (ms), not counted above
  std::vector<long long> idle;
  double load = 0;
};

// Whether a run goes on from its idle phase to the presses, which are timed
// on the isolated page.
enum class Presses { Yes, No };

Isolation isolation_for(Presses presses_too) {
  return presses_too == Presses::Yes ? Isolation::Isolated : Isolation::Plain;
}

Run run_shell(PageServer& server, Display* display, Presses presses_too) {
  server.reset(isolation_for(presses_too));
  Child shell(KEVO_BENCH_SHELL, {});
  if (!server.wait_ready(60s)) {
    std::fprintf(stderr, "bench: the shell did not load the page\n");
    std::exit(1);
  }
  shell.mark("loaded");
  // Idle first, from the load on; then the presses.
  const auto idle = kevo::bench::idle_switches(shell.pid());
  if (presses_too == Presses::No) return Run{{}, {}, idle, load_average()};
  BusyLoops busy(busy_loops());
  std::this_thread::sleep_for(1s);
  // The grabs were made during start-up, before any window.
  const KeyCode next = XKeysymToKeycode(display, XF86XK_AudioNext);
  std::vector<double> samples, requests;
  const int total = kWarmup + presses();
  for (int i = 1; i <= total; ++i) {
    const long long pressed_at = monotonic_ns();
    const double pressed = kevo::bench::realtime_ms();
    XTestFakeKeyEvent(display, next, True, CurrentTime);
    XFlush(display);
    const auto arrived = server.wait_hit(static_cast<std::size_t>(i), 5s);
    XTestFakeKeyEvent(display, next, False, CurrentTime);
    XSync(display, False);
    if (!arrived) {
      std::fprintf(stderr, "bench: press %d never reached the page\n", i);
      std::exit(1);
    }
    if (i > kWarmup) {
      samples.push_back(arrived->page_ms - pressed);
      requests.push_back(arrived->arrived_ms - arrived->page_ms);
      trace("shell", pressed_at, arrived->page_ms - pressed);
    }
    std::this_thread::sleep_for(5ms);
  }
  Run run{kevo::bench::spread_of(std::move(samples)), kevo::bench::spread_of(std::move(requests)),
          idle, load_average()};
  if (server.hit_count() != static_cast<std::size_t>(total)) {
    std::fprintf(stderr, "bench: %zu calls for %d presses\n", server.hit_count(), total);
    std::exit(1);
  }
  return run;
}

Run run_floor(PageServer& server, Presses presses_too) {
  server.reset(isolation_for(presses_too));
  // The same guarded call the shell evaluates for the next-track key.
  const std::string script =
      "window.__kevoDesktopBridge && window.__kevoDesktopBridge.next && "
      "window.__kevoDesktopBridge.next();";
  Child floor(KEVO_BENCH_FLOOR, {page_url(), "--eval", script});
  if (!server.wait_ready(60s)) {
    std::fprintf(stderr, "bench: the floor did not load the page\n");
    std::exit(1);
  }
  floor.mark("loaded");
  const auto idle = kevo::bench::idle_switches(floor.pid());
  if (presses_too == Presses::No) return Run{{}, {}, idle, load_average()};
  BusyLoops busy(busy_loops());
  std::this_thread::sleep_for(1s);
  std::vector<double> samples, requests;
  const int total = kWarmup + presses();
  for (int i = 1; i <= total; ++i) {
    floor.write_line();
    const auto asked = floor.read_number();
    const auto arrived = server.wait_hit(static_cast<std::size_t>(i), 5s);
    if (!asked || !arrived) {
      std::fprintf(stderr, "bench: evaluation %d never reached the page\n", i);
      std::exit(1);
    }
    if (i > kWarmup) {
      samples.push_back(arrived->page_ms - static_cast<double>(*asked) / 1e6);
      requests.push_back(arrived->arrived_ms - arrived->page_ms);
    }
    std::this_thread::sleep_for(5ms);
  }
  return Run{kevo::bench::spread_of(std::move(samples)),
             kevo::bench::spread_of(std::move(requests)), idle, load_average()};
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench: no X display (run it through tests/e2e/session.sh)\n");
    return 1;
  }
  PageServer server;
  // The presses' starts idle first too, so that the presses find the tree
  // settled; that idle phase, on the isolated page, is printed on its own.
  const Run shell = run_shell(server, display, Presses::Yes);
  const Run floor = run_floor(server, Presses::Yes);
  std::vector<std::vector<long long>> shell_idle, floor_idle;
  for (int i = 0; i < kevo::bench::idle_runs(); ++i) {
    shell_idle.push_back(run_shell(server, display, Presses::No).idle);
    floor_idle.push_back(run_floor(server, Presses::No).idle);
  }

  std::printf("%-46s %12s %12s\n", "", "shell", "floor");
  const auto row = [](const char* label, double ours, double theirs) {
    std::printf("%-46s %12.3f %12.3f\n", label, ours, theirs);
  };
  row("key press / evaluation -> page, min (ms)", shell.latency.min, floor.latency.min);
  std::printf("%-46s %12.3f %12.3f   %s p50 <= floor + 1 ms\n",
              "key press / evaluation -> page, p50 (ms)", shell.latency.median,
              floor.latency.median,
              kevo::bench::mark(shell.latency.median <= floor.latency.median + 1.0));
  std::printf("%-46s %12.3f %12.3f   %s p99 < 10 ms\n", "key press / evaluation -> page, p99 (ms)",
              shell.latency.p99, floor.latency.p99, kevo::bench::mark(shell.latency.p99 < 10.0));
  row("key press / evaluation -> page, max (ms)", shell.latency.max, floor.latency.max);
  std::printf("%-46s %12zu %12zu\n", "n (presses / evaluations)", shell.latency.n, floor.latency.n);
  // What timing at our server instead of on the page's clock would add.
  row("page's report -> server, p50 (ms, not counted)", shell.request.median, floor.request.median);
  row("page's report -> server, p99 (ms, not counted)", shell.request.p99, floor.request.p99);
  // The load average is the whole machine's; on a shared machine the busy
  // loops on the cores this bench may use are what set the load it sees.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
  std::printf("%-46s %12.1f %12.1f   (%d busy loops beside, on %d usable cores)\n",
              "load average at the presses (machine)", shell.load, floor.load, busy_loops(),
              usable);

  kevo::bench::print_idle("idle after the load of the page as the frontend serves it", shell_idle,
                          floor_idle, kevo::bench::Targets::Marked);
  kevo::bench::print_idle("idle after the load of the isolated page of the presses' start",
                          {shell.idle}, {floor.idle}, kevo::bench::Targets::Unmarked);
  XCloseDisplay(display);
  return 0;
}
