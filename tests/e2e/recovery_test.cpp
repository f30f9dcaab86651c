// The real shell when the frontend is away or its web process dies: the
// built-in offline page, retries that bring the frontend back by themselves,
// a hidden main that stays hidden, reloads after a killed web process and
// the page the shell ends on in a crash loop.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <optional>
#include <sstream>
#include <vector>

#include "harness/fixture_server.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/web_process.h"
#include "harness/x11.h"
#include "tray_watcher/status_notifier_watcher.h"

namespace kevo::e2e {
namespace {

constexpr int kFrontendPort = KEVO_E2E_FRONTEND_PORT;
// The tray entries are clicked by their visible text, so these two must equal the shell's labels
// exactly.
const std::string kShow = "Показать KevoMusic";
const std::string kMiniPlayerEntry = "Мини-плеер";
const std::string kOfflinePage = "main shows kevo://localhost/offline.html?reason=network";
const std::string kStoppedPage = "main shows kevo://localhost/offline.html?reason=stopped";
// Cut off before the port and the reason, so that it matches each failed load of the frontend
// whatever the error.
const std::string kFailedLoad = "main could not load http://127.0.0.1";
const std::string kMainLoaded = "flag:/:true";
const std::string kMiniLoaded = "mini:/desktop/mini-player:undefined";

Shell start_shell() {
  return Shell(Shell::Options{KEVO_E2E_SHELL, {}, {}, {}, {}, {}});
}

std::string fixture(const std::string& name) {
  return std::string(KEVO_E2E_FIXTURES) + "/" + name;
}

// The search resumes one byte after each hit, so overlapping matches count: "aa" is found twice in
// "aaa".
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Counts over all the stderr text collected, so a test that wants only new messages compares with
// a count it took earlier.
std::size_t said(Shell& shell, const std::string& needle) {
  return occurrences(shell.process().stderr_text(), needle);
}

// `times` is a total and not a number of new messages: with three already logged, asking for 4
// waits for one more.
bool says(Shell& shell, const std::string& needle, std::size_t times = 1,
          std::chrono::milliseconds timeout = 20s) {
  return wait_until([&] { return said(shell, needle) >= times; }, timeout, 50ms);
}

std::vector<std::string> lines_of(Shell& shell, const std::string& start) {
  std::vector<std::string> found;
  std::istringstream in(shell.process().stderr_text());
  for (std::string line; std::getline(in, line);) {
    // `start` may stand anywhere in the line, so a prefix in front of the message does not hide
    // it.
    if (line.find(start) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Samples a single pixel, two in from the top left corner of the client area, and allows each
// channel to differ by 3: a background value of 20 accepts 17 to 23. It looks once without
// waiting, so callers poll it while a page may still be painting.
bool dark(X11& x, Window window) {
  const Rect area = x.client_rect(window);
  const Rgb background{KEVO_SPLASH_BACKGROUND};
  const Rgb corner = x.pixel(area.x + 2, area.y + 2);
  return std::abs(corner.r - background.r) <= 3 && std::abs(corner.g - background.g) <= 3 &&
         std::abs(corner.b - background.b) <= 3;
}

// Main on screen and focused with the offline page, the splash gone.
std::optional<Window> offline_main(Shell& shell, X11& x) {
  // The log line comes first because the window and focus checks mean little until the offline
  // page is the one shown. Each failed step gives the same nullopt, which is why callers print the
  // shell's stderr.
  if (!says(shell, kOfflinePage)) return std::nullopt;
  auto main = shell.wait_window(x, "main");
  if (!main || !wait_until([&] { return x.active_window() == main; }) ||
      !wait_until([&] { return !x.find(shell.pid(), "splash"); })) {
    return std::nullopt;
  }
  return main;
}

// Closing main hides it (a panel hosts the tray icon to come back through).
bool hide(X11& x, Window main) {
  x.request_close(main);
  return wait_until([&] { return !x.is_viewable(main); });
}

// SIGKILL cannot be caught, so the processes end as in a crash, without cleanup. The assertion
// returns from this helper only; the calling test runs on after a failure here.
void kill_web_processes(Shell& shell) {
  const auto pids = web_processes_of(shell.pid());
  ASSERT_FALSE(pids.empty()) << "no web process to end";
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
}

// No window is named, so the key goes to whichever one has the focus; main must be active before
// this is called.
void press(const std::string& key) {
  Process run("/usr/bin/xdotool", Process::Options{{"key", key}, {}, {}, {}, {}});
  (void)run.wait_exit(10s);
}

TEST(Recovery, OfflineAtStartShowsTheOfflinePageUntilTheFrontendLoadsByItself) {
  X11 x;
  Shell shell = start_shell();
  auto main = offline_main(shell, x);
  ASSERT_TRUE(main) << shell.process().stderr_text();
  EXPECT_TRUE(wait_until([&] { return dark(x, *main); }))
      << "the built-in page paints main in the splash's near-black";
  // Nothing listens on the port yet, so each failure logged so far has to be a refused connection.
  for (const auto& line : lines_of(shell, kFailedLoad)) {
    EXPECT_NE(line.find("Connection refused"), std::string::npos) << line;
  }

  // The server starts only now, and nothing is pressed or clicked, so a load within the 35 s can
  // come only from the shell's own retry.
  FixtureServer frontend(kFrontendPort, fixture("basic"));
  EXPECT_TRUE(frontend.wait_for(kMainLoaded, 35s)) << "no automatic retry loaded the frontend";
  EXPECT_TRUE(frontend.wait_for(kMiniLoaded, 10s)) << "the mini-player follows main back";
  EXPECT_TRUE(x.is_viewable(*main));
}

TEST(Recovery, AFrontendWithAnUnknownAuthorityGetsTheSecureConnectionPageAndNeverLoads) {
  // A certificate for 127.0.0.1 that no authority the shell knows has signed.
  TempDir dir;
  const std::string key = dir.path() + "/key.pem";
  const std::string certificate = dir.path() + "/certificate.pem";
  Process make("/usr/bin/openssl",
               Process::Options{
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-days", "1", "-keyout", key, "-out", certificate},
                   {},
                   {},
                   {},
                   {}});
  ASSERT_EQ(make.wait_exit(30s), 0) << make.stderr_text();
  Process server(
      KEVO_DEMO_SERVER,
      Process::Options{{"--port", std::to_string(KEVO_E2E_TLS_PORT), "--root", fixture("basic"),
                        "--tls-certificate", certificate, "--tls-key", key},
                       {},
                       {},
                       {},
                       {}});
  // The shell must not start before the server listens, or its first load could fail with a
  // refused connection and lead to the network page instead.
  ASSERT_TRUE(wait_until([&] {
    return server.stdout_text().find("listening") != std::string::npos;
  })) << server.stderr_text();

  X11 x;
  Shell shell(Shell::Options{KEVO_E2E_TLS_SHELL, {}, {}, {}, {}, {}});
  const std::string secure_page = "main shows kevo://localhost/offline.html?reason=secure";
  ASSERT_TRUE(says(shell, secure_page)) << shell.process().stderr_text();
  auto main = shell.wait_window(x, "main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(wait_until([&] { return x.is_viewable(*main); }));
  EXPECT_TRUE(wait_until([&] { return !x.find(shell.pid(), "splash"); }));
  // The retries fail the same way: no exception is ever made for the certificate.
  EXPECT_TRUE(says(shell, secure_page, 3, 20s)) << shell.process().stderr_text();
  // A load waiting on the connection whose certificate the mini-player's
  // load refused first is dropped without a reason of its own; it counts as
  // no connection and its retry names the certificate.
  std::size_t refused = 0;
  for (const auto& line : lines_of(shell, "main could not load https://127.0.0.1")) {
    const bool tls = line.find("g-tls-error-quark") != std::string::npos;
    // Adds one for a line that names a TLS error and nothing for a cancelled load.
    refused += tls;
    EXPECT_TRUE(tls || line.find("Operation was cancelled") != std::string::npos) << line;
  }
  // Two lines rather than one, so that the certificate is seen to be refused again after the first
  // attempt.
  EXPECT_GE(refused, 2u);
}

TEST(Recovery, TheRetryButtonLoadsTheFrontendBeforeTheNextAutomaticAttempt) {
  X11 x;
  Shell shell = start_shell();
  auto main = offline_main(shell, x);
  ASSERT_TRUE(main) << shell.process().stderr_text();
  // After the fourth failure the next automatic attempt is 8 s away.
  ASSERT_TRUE(says(shell, kFailedLoad, 4, 30s)) << shell.process().stderr_text();
  // Taken before the server starts; the equal count at the end shows that no further attempt
  // failed before the button's load came through.
  const auto failures = said(shell, kFailedLoad);

  FixtureServer frontend(kFrontendPort, fixture("basic"));
  // The page's button has the focus: Return presses it.
  press("Return");
  // 3 s is well short of the 8 s gap, so an automatic attempt cannot pass for the button.
  EXPECT_TRUE(frontend.wait_for(kMainLoaded, 3s)) << shell.process().stderr_text();
  EXPECT_EQ(said(shell, kFailedLoad), failures);
}

TEST(Recovery, MainHiddenWhileOfflineStaysHiddenAcrossFailedRetries) {
  StatusNotifierWatcher panel(TrayHost::Registered);  // hiding needs a way back
  X11 x;
  Shell shell = start_shell();
  auto main = offline_main(shell, x);
  ASSERT_TRUE(main) << shell.process().stderr_text();
  ASSERT_TRUE(hide(x, *main));
  // Read after main is hidden, so this is the window that must keep the focus through the retries.
  const auto active = x.active_window();
  const auto failures = said(shell, kFailedLoad);
  bool shown_again = false;
  bool focus_moved = false;
  EXPECT_TRUE(wait_until(
      [&] {
        // Both flags stay set once they are true, so main appearing or taking the focus for a
        // moment between two retries is caught even if it is gone again by the end. The condition
        // samples them on each poll.
        shown_again = shown_again || x.is_viewable(*main);
        focus_moved = focus_moved || x.active_window() != active;
        // Three failures beyond those already logged: starting from 1, it waits for 4.
        return said(shell, kFailedLoad) >= failures + 3;
      },
      45s))
      << shell.process().stderr_text();
  EXPECT_FALSE(shown_again);
  EXPECT_FALSE(focus_moved);
}

TEST(Recovery, TheFrontendBackWhileMainIsHiddenLoadsAndMainIsShownForIt) {
  StatusNotifierWatcher panel(TrayHost::Registered);
  X11 x;
  Shell shell = start_shell();
  auto main = offline_main(shell, x);
  ASSERT_TRUE(main) << shell.process().stderr_text();
  ASSERT_TRUE(hide(x, *main));

  // Main is left hidden and the tray is not used, so both the load and the return of the window
  // have to come from the automatic retry. Failed retries, by contrast, must leave main hidden, as
  // the test before this one checks.
  FixtureServer frontend(kFrontendPort, fixture("basic"));
  EXPECT_TRUE(frontend.wait_for(kMainLoaded, 35s));
  EXPECT_TRUE(wait_until([&] { return x.is_viewable(*main); }))
      << "a finished load of the frontend shows main";
}

TEST(Recovery, ShowingMainWhileOfflineRetriesAtOnce) {
  StatusNotifierWatcher panel(TrayHost::Registered);
  X11 x;
  Shell shell = start_shell();
  auto main = offline_main(shell, x);
  ASSERT_TRUE(main) << shell.process().stderr_text();
  // The tray item has to be registered before its menu can be clicked.
  ASSERT_TRUE(panel.wait_for_item());
  ASSERT_TRUE(says(shell, kFailedLoad, 4, 30s));  // the next attempt is 8 s away
  ASSERT_TRUE(hide(x, *main));

  // Started before the click, so that the attempt made on showing main finds a server. The 3 s
  // allowed below are too short for the scheduled attempt to account for the load.
  FixtureServer frontend(kFrontendPort, fixture("basic"));
  ASSERT_TRUE(panel.click(kShow));
  EXPECT_TRUE(frontend.wait_for(kMainLoaded, 3s)) << shell.process().stderr_text();
}

TEST(Recovery, TheMiniPlayerShowsItsOfflineStateAndComesBackWithMain) {
  StatusNotifierWatcher panel(TrayHost::Registered);
  X11 x;
  Shell shell = start_shell();
  ASSERT_TRUE(offline_main(shell, x)) << shell.process().stderr_text();
  ASSERT_TRUE(panel.wait_for_item());
  // The mini-player is opened from the tray while the frontend is still away, so what it paints
  // first is its offline state.
  ASSERT_TRUE(panel.click(kMiniPlayerEntry));
  auto mini = shell.wait_window(x, "mini-player");
  ASSERT_TRUE(mini);
  ASSERT_TRUE(wait_until([&] { return x.is_viewable(*mini); }));
  EXPECT_TRUE(wait_until([&] { return dark(x, *mini); }))
      << "the compact offline state, in the splash's colours\n"
      << shell.process().stderr_text();

  FixtureServer frontend(kFrontendPort, fixture("basic"));
  EXPECT_TRUE(frontend.wait_for(kMainLoaded, 35s));
  EXPECT_TRUE(frontend.wait_for(kMiniLoaded, 10s)) << "it reloads when main recovers";
  // The report above shows that the page loaded; the colour shows that it also replaced the dark
  // offline state on screen.
  EXPECT_TRUE(wait_until([&] { return !dark(x, *mini); })) << "the fixture's page is white";
}

TEST(Recovery, AKilledWebProcessIsReplacedAndBothPagesLoadAgain) {
  FixtureServer frontend(kFrontendPort, fixture("basic"));
  X11 x;
  Shell shell = start_shell();
  // Both pages must have reported once before the kill. Only then does a count of 2 below mean a
  // second load rather than a late first one.
  ASSERT_TRUE(frontend.wait_for(kMainLoaded));
  ASSERT_TRUE(frontend.wait_for(kMiniLoaded));
  ASSERT_TRUE(wait_until([&] { return !x.find(shell.pid(), "splash"); }));

  kill_web_processes(shell);
  EXPECT_TRUE(wait_until([&] { return frontend.count(kMainLoaded) >= 2; }, 10s))
      << shell.process().stderr_text();
  EXPECT_TRUE(wait_until([&] { return frontend.count(kMiniLoaded) >= 2; }, 10s))
      << "the hidden mini-player is loaded again too";
  EXPECT_TRUE(shell.process().running());
}

TEST(Recovery, FourCrashesWithinAMinuteEndOnTheStoppedRespondingPage) {
  FixtureServer frontend(kFrontendPort, fixture("basic"));
  X11 x;
  Shell shell = start_shell();
  ASSERT_TRUE(frontend.wait_for(kMainLoaded));
  ASSERT_TRUE(wait_until([&] { return !x.find(shell.pid(), "splash"); }));

  const auto start = std::chrono::steady_clock::now();
  // The first three kills are each followed by a reload, so after kill 1 the count must reach 2
  // and after kill 3 it must reach 4. The fourth leaves the loop at once, because the stopped page
  // is expected then and not another load.
  for (std::size_t kill = 1; kill <= 4; ++kill) {
    kill_web_processes(shell);
    if (kill == 4) break;
    // Waiting for the reload also makes sure that the next kill hits a new web process and counts
    // as a separate crash.
    ASSERT_TRUE(wait_until([&] { return frontend.count(kMainLoaded) >= kill + 1; }, 10s))
        << "reload after kill " << kill << "\n"
        << shell.process().stderr_text();
  }
  EXPECT_TRUE(says(shell, kStoppedPage, 1, 15s)) << shell.process().stderr_text();
  // The clock started before the first kill, so this confirms that all four fell within the minute
  // the crash limit is about.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(said(shell, "hardware acceleration is switched off"), 1u)
      << "two ends soon after a load switch to software rendering once";
  // The baseline for both checks that follow: the count must stay here for 5 s while nothing is
  // touched, then rise once the button is pressed.
  const auto loads = frontend.count(kMainLoaded);
  // Nothing reloads the frontend on its own any more.
  EXPECT_FALSE(wait_until([&] { return frontend.count(kMainLoaded) > loads; }, 5s));
  EXPECT_TRUE(shell.process().running());

  // The page's retry button loads it again.
  auto main = x.find(shell.pid(), "main");
  ASSERT_TRUE(main);
  // The key press goes to the focused window, so main has to be active first.
  ASSERT_TRUE(wait_until([&] { return x.active_window() == main; }));
  press("Return");
  EXPECT_TRUE(wait_until([&] { return frontend.count(kMainLoaded) > loads; }, 5s))
      << shell.process().stderr_text();
}

// Tries a real TCP connection to loopback and closes it at once. The kernel completes the
// connection for a listening socket, so true means that the port is open, not that a request would
// be answered.
bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address go into the structure in network byte order.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// What `make run` uses to show the offline page: the demo server refuses
// connections from the start, or for a while on SIGUSR1, then serves again.
TEST(DemoServer, RefusesConnectionsForAWhileThenServesAgain) {
  Process server(KEVO_DEMO_SERVER, Process::Options{{"--port", std::to_string(kFrontendPort),
                                                     "--root", fixture("basic"), "--refuse-first",
                                                     "1", "--refuse-seconds", "2"},
                                                    {},
                                                    {},
                                                    {},
                                                    {}});
  // The message is awaited before probing, because a server that has not started yet would refuse
  // connections just the same.
  ASSERT_TRUE(wait_until([&] {
    return server.stdout_text().find("refusing") != std::string::npos;
  })) << server.stderr_text();
  EXPECT_FALSE(accepts(kFrontendPort));
  // The refusal is set to 2 s, so 5 s leaves room for the port to open again.
  EXPECT_TRUE(wait_until([&] { return accepts(kFrontendPort); }, 5s));

  server.signal(SIGUSR1);
  // The output still holds the message from the first round, so the second round is under way when
  // the count reaches 2.
  ASSERT_TRUE(wait_until([&] { return occurrences(server.stdout_text(), "refusing") == 2; }));
  EXPECT_FALSE(accepts(kFrontendPort));
  EXPECT_TRUE(wait_until([&] { return accepts(kFrontendPort); }, 5s));
  // One for each round: after the refusal at the start and after the one the signal began.
  EXPECT_EQ(occurrences(server.stdout_text(), "listening again"), 2u);
  // SIGUSR1 ends a process that does not handle it, so the server must still be running here.
  EXPECT_TRUE(server.running());
}

}  // namespace
}  // namespace kevo::e2e
