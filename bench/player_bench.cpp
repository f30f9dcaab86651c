// The shell's media player beside the web engine's own, on the same page: how
// many PropertiesChanged signals the same ten calls cause, and how long a
// PlayPause call takes to reach the page's handler (p50 and p99 over 200
// calls), read on the page's own clock when the handler runs. The engine's
// player is the one the floor program gets as soon as its page plays.
//
// Runs inside a desktop session (tests/e2e/session.sh); see player.sh.

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "page_clock.h"
#include "spread.h"

namespace {

constexpr int kPort = KEVO_BENCH_PORT;
constexpr const char* kOurs = "org.mpris.MediaPlayer2.kevomusic";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

int latency_calls() {
  const char* text = std::getenv("KEVO_BENCH_CALLS");
  return text ? std::max(1, std::atoi(text)) : 200;
}

// One page for both: an <audio> element of a tone made in the page, Media
// Session metadata, position state and handlers. Every handler and every
// play or pause of the element tells the server at once, with the page's
// time at that moment (see page_clock.h).
constexpr const char* kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>player bench</title></head>
<body style="margin:0"><div id="start" style="position:fixed;inset:0"></div><script>
  const hit = (name) => fetch('/hit', { method: 'POST',
    body: name + ' ' + (performance.timeOrigin + performance.now()), keepalive: true });
  const rate = 8000, seconds = 600, samples = rate * seconds;
  const bytes = new ArrayBuffer(44 + samples * 2), view = new DataView(bytes);
  const text = (at, s) => { for (let i = 0; i < s.length; i++) view.setUint8(at + i, s.charCodeAt(i)); };
  text(0, 'RIFF'); view.setUint32(4, 36 + samples * 2, true); text(8, 'WAVE'); text(12, 'fmt ');
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true); view.setUint16(32, 2, true);
  view.setUint16(34, 16, true); text(36, 'data'); view.setUint32(40, samples * 2, true);
  for (let i = 0; i < samples; i++) view.setInt16(44 + i * 2, Math.sin(i / 8) * 300, true);
  const audio = new Audio(URL.createObjectURL(new Blob([bytes], { type: 'audio/wav' })));
  const session = navigator.mediaSession;
  session.metadata = new MediaMetadata({ title: 'Bench', artist: 'Kevo', album: 'Bench' });
  const position = () => Number.isFinite(audio.duration) && session.setPositionState(
    { duration: audio.duration, position: audio.currentTime, playbackRate: audio.playbackRate });
  audio.onplay = () => { session.playbackState = 'playing'; position(); hit('event:play'); };
  audio.onpause = () => { session.playbackState = 'paused'; position(); hit('event:pause'); };
  audio.onseeked = () => { position(); hit('event:seeked'); };
  const handle = (action, what) => session.setActionHandler(action, (d) => { hit('handler:' + action); what(d); });
  handle('play', () => audio.play());
  handle('pause', () => audio.pause());
  handle('stop', () => audio.pause());
  handle('nexttrack', () => { audio.currentTime = 0; });
  handle('previoustrack', () => { audio.currentTime = 0; });
  handle('seekto', (d) => { audio.currentTime = d.seekTime; });
  document.getElementById('start').onclick = () => audio.play().then(() => hit('started'));
  window.addEventListener('load', () => hit('ready'));
</script></body></html>
)html";

struct Hit {
  std::string name;
  long long at;                   // arrival at the server, CLOCK_MONOTONIC ns
  double arrived_ms;              // the same, CLOCK_REALTIME ms
  std::optional<double> page_ms;  // when the page sent it, on the page's clock
};

// The page server, on a thread and main context of its own so that its
// timestamps do not wait for the driver.
class PageServer {
 public:
  PageServer() {
    std::mutex m;
    std::condition_variable up_cv;
    bool up = false;
    thread_ = std::thread([&] {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
      SoupServer* server = soup_server_new(nullptr, nullptr);
      soup_server_add_handler(server, nullptr, &PageServer::on_request, this, nullptr);
      soup_server_listen_local(server, kPort, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
      loop_ = g_main_loop_new(context_, FALSE);
      {
        std::lock_guard lock(m);
        up = true;
      }
      up_cv.notify_one();
      g_main_loop_run(loop_);
      g_object_unref(server);
    });
    std::unique_lock lock(m);
    up_cv.wait(lock, [&] { return up; });
  }
  ~PageServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  // Hits since `from` (ns), waiting up to `timeout` for one whose name starts with `prefix`.
  std::optional<Hit> wait_hit(const std::string& prefix, long long from,
                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<Hit> found;
    cv_.wait_for(lock, timeout, [&] {
      for (const Hit& hit : hits_) {
        if (hit.at >= from && hit.name.starts_with(prefix)) {
          found = hit;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Waits up to `timeout` for a hit that the page sent at `asked_ms` (its
  // clock) or later; a report of an earlier call may still arrive after
  // this one was made, and does not count.
  bool wait_sent_after(double asked_ms, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return earliest_sent_after(asked_ms).has_value(); });
  }

  // The earliest page time of the hits the page sent at `asked_ms` or later,
  // and how long each of them took to reach the server (ms).
  std::optional<double> earliest_sent_after(double asked_ms, std::vector<double>* trips = nullptr) {
    std::optional<double> earliest;
    for (const Hit& hit : hits_) {
      if (!hit.page_ms || *hit.page_ms < asked_ms) continue;
      if (!earliest || *hit.page_ms < *earliest) earliest = hit.page_ms;
      if (trips) trips->push_back(hit.arrived_ms - *hit.page_ms);
    }
    return earliest;
  }

  std::optional<double> collect_sent_after(double asked_ms, std::vector<double>& trips) {
    std::lock_guard lock(mutex_);
    return earliest_sent_after(asked_ms, &trips);
  }

 private:
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                         gpointer data) noexcept {
    auto* self = static_cast<PageServer*>(data);
    const long long at = monotonic_ns();
    const double arrived_ms = kevo::bench::realtime_ms();
    if (std::string_view(path) == "/hit") {
      SoupMessageBody* body = soup_server_message_get_request_body(message);
      g_autoptr(GBytes) bytes = soup_message_body_flatten(body);
      gsize size = 0;
      const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      {
        std::lock_guard lock(self->mutex_);
        auto stamped = kevo::bench::parse_stamped(std::string_view(text ? text : "", size));
        self->hits_.push_back(Hit{std::move(stamped.name), at, arrived_ms, stamped.page_ms});
      }
      self->cv_.notify_all();
      soup_server_message_set_status(message, 204, nullptr);
      return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    kevo::bench::isolate_page(message);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, kPage,
                                     std::strlen(kPage));
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Hit> hits_;
};

void pump(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool run_quiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The player on the bus that is not ours (the engine's), or ours.
std::optional<std::string> find_player(GDBusConnection* bus, bool ours) {
  for (int i = 0; i < 300; ++i) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_autoptr(GVariantIter) iter = nullptr;
    if (reply) g_variant_get(reply, "(as)", &iter);
    const char* name = nullptr;
    while (iter && g_variant_iter_next(iter, "&s", &name)) {
      const std::string_view n = name;
      if (!n.starts_with("org.mpris.MediaPlayer2.")) continue;
      if ((n == kOurs) == ours) return std::string(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

std::string track_id(GDBusConnection* bus, const std::string& name) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, name.c_str(), kPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kPlayer, "Metadata"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (!reply) return "/";
  g_autoptr(GVariant) metadata = nullptr;
  g_variant_get(reply, "(v)", &metadata);
  g_autoptr(GVariant) id = g_variant_lookup_value(metadata, "mpris:trackid", nullptr);
  return id ? g_variant_get_string(id, nullptr) : "/";
}

bool call(GDBusConnection* bus, const std::string& name, const char* method, GVariant* body) {
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(bus, name.c_str(), kPath, kPlayer, method, body, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  return reply != nullptr;
}

struct Figures {
  bool found = false;
  int signals = 0;
  int reached = 0;              // of the ten calls, how many the page saw
  kevo::bench::Spread latency;  // PlayPause call -> the page's script runs (ms)
  kevo::bench::Spread request;  // the page's report -> our server (ms), not counted above
};

Figures measure(PageServer& server, GDBusConnection* bus, const std::vector<std::string>& command,
                bool ours) {
  Figures figures;
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    setenv("HOME", ("/tmp/kevo-player-bench-" + std::to_string(getpid())).c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const long long started = monotonic_ns();
  if (server.wait_hit("ready", started, std::chrono::seconds(30))) {
    // Playback starts with a user's click on the page.
    const std::string click =
        "xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
        " | head -n1 | xargs -I{} xdotool mousemove --window {} 40 40 click 1";
    for (int attempt = 0;
         attempt < 5 && !server.wait_hit("started", started, std::chrono::milliseconds(1500));
         ++attempt) {
      run_quiet(click);
    }
  }
  auto name = find_player(bus, ours);
  if (!name) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return figures;
  }
  figures.found = true;
  pump(std::chrono::milliseconds(1500));  // whatever start-up signals there are

  int signals = 0;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath, kPlayer,
      G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
      [](GDBusConnection*, const char* sender, const char*, const char*, const char*,
         GVariant* body, gpointer data) {
        ++*static_cast<int*>(data);
        if (std::getenv("KEVO_BENCH_VERBOSE")) {
          g_autofree char* text = g_variant_print(body, FALSE);
          std::fprintf(stderr, "PropertiesChanged from %s %s\n", sender, text);
        }
      },
      &signals, nullptr);
  pump(std::chrono::milliseconds(200));
  signals = 0;

  // The ten calls, each waited for at the page (or for a second when it never comes).
  const std::string track = track_id(bus, *name);
  struct Step {
    const char* method;
    GVariant* body;
    const char* seen;
  };
  const std::vector<Step> steps = {
      {"PlayPause", nullptr, "event:pause"},
      {"PlayPause", nullptr, "event:play"},
      {"Pause", nullptr, "event:pause"},
      {"Play", nullptr, "event:play"},
      {"Seek", g_variant_new("(x)", gint64{5'000'000}), "event:seeked"},
      {"Seek", g_variant_new("(x)", gint64{-2'000'000}), "event:seeked"},
      {"SetPosition", g_variant_new("(ox)", track.c_str(), gint64{30'000'000}), "event:seeked"},
      {"Next", nullptr, "handler:nexttrack"},
      {"Previous", nullptr, "handler:previoustrack"},
      {"Stop", nullptr, "event:pause"},
  };
  for (const Step& step : steps) {
    const long long at = monotonic_ns();
    call(bus, *name, step.method, step.body);
    if (server.wait_hit(step.seen, at, std::chrono::seconds(1))) ++figures.reached;
    pump(std::chrono::milliseconds(150));
  }
  pump(std::chrono::milliseconds(600));
  figures.signals = signals;
  g_dbus_connection_signal_unsubscribe(bus, subscription);

  // PlayPause to the page: the handler, or the element's own event when
  // the player drives the element itself, whichever the page ran first. Its
  // reports race each other to the server, so the earliest page time of
  // those that arrived counts, not the first to arrive. The next call waits
  // until the page has settled, as the ten calls above do.
  std::vector<double> latencies, requests;
  for (int i = 0; i < latency_calls(); ++i) {
    const long long at = monotonic_ns();
    const double asked_ms = kevo::bench::realtime_ms();
    call(bus, *name, "PlayPause", nullptr);
    const bool seen = server.wait_sent_after(asked_ms, std::chrono::seconds(1));
    pump(std::chrono::milliseconds(20));
    if (!seen) continue;
    const auto ran = server.collect_sent_after(asked_ms, requests);
    latencies.push_back(*ran - asked_ms);
    if (std::getenv("KEVO_BENCH_TRACE")) {
      std::fprintf(stderr, "SAMPLE %lld %.3f\n", at, *ran - asked_ms);
    }
  }
  figures.latency = kevo::bench::spread_of(std::move(latencies));
  figures.request = kevo::bench::spread_of(std::move(requests));
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return figures;
}

}  // namespace

int main() {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "bench: no session bus (run it through tests/e2e/session.sh)\n");
    return 1;
  }
  PageServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(kPort) + "/";
  const Figures shell = measure(server, bus, {KEVO_BENCH_SHELL}, true);
  const Figures engine = measure(server, bus, {KEVO_BENCH_FLOOR, url}, false);

  std::printf("%-48s %12s %12s\n", "", "shell", "engine's own");
  std::printf("%-48s %12s %12s   %s\n", "player found on the bus", shell.found ? "yes" : "no",
              engine.found ? "yes" : "no", kevo::bench::mark(shell.found));
  std::printf("%-48s %12d %12d   %s < 10\n", "PropertiesChanged for the ten calls", shell.signals,
              engine.signals, kevo::bench::mark(shell.reached == 10 && shell.signals < 10));
  std::printf("%-48s %12d %12d   %s all ten\n", "of the ten calls, seen by the page", shell.reached,
              engine.reached, kevo::bench::mark(shell.reached == 10));
  const auto row = [](const char* label, double ours, double theirs) {
    std::printf("%-48s %12.3f %12.3f\n", label, ours, theirs);
  };
  row("PlayPause -> page's handler, min (ms)", shell.latency.min, engine.latency.min);
  row("PlayPause -> page's handler, p50 (ms)", shell.latency.median, engine.latency.median);
  std::printf("%-48s %12.3f %12.3f   %s p99 < 10 ms\n", "PlayPause -> page's handler, p99 (ms)",
              shell.latency.p99, engine.latency.p99,
              kevo::bench::mark(shell.latency.n == static_cast<std::size_t>(latency_calls()) &&
                                shell.latency.p99 < 10.0));
  row("PlayPause -> page's handler, max (ms)", shell.latency.max, engine.latency.max);
  std::printf("%-48s %12zu %12zu\n", "n (calls timed)", shell.latency.n, engine.latency.n);
  // What timing at our server instead of on the page's clock would add.
  row("page's report -> server, p50 (ms, not counted)", shell.request.median,
      engine.request.median);
  row("page's report -> server, p99 (ms, not counted)", shell.request.p99, engine.request.p99);
  return 0;
}
