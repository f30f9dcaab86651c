// The tray of the real shell, driven the way a desktop panel drives it: a
// StatusNotifierWatcher of our own reads the menu over dbusmenu (GetLayout)
// and activates entries with Event("clicked").

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "harness/fixture_server.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"
#include "tray_watcher/status_notifier_watcher.h"

namespace kevo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kFrontendPort = KEVO_E2E_FRONTEND_PORT;

const std::string kShow = "Показать KevoMusic";
const std::string kMiniPlayer = "Мини-плеер";
const std::string kPlayPause = "Play/Pause";
const std::string kNext = "Следующий трек";
const std::string kPrev = "Предыдущий трек";
const std::string kAutostart = "Запускать при входе в систему";
const std::string kCheckUpdates = "Проверить обновления";
const std::string kQuit = "Выход";

std::string fixture(const std::string& name) {
  return std::string(KEVO_E2E_FIXTURES) + "/" + name;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class Tray : public ::testing::Test {
 protected:
  // The shell with a panel on the bus (or, with no host, a bare watcher).
  void start(std::optional<TrayHost> host = TrayHost::Registered,
             std::optional<std::string> home = std::nullopt) {
    if (host) watcher_ = std::make_unique<StatusNotifierWatcher>(*host);
    shell_ = std::make_unique<Shell>(Shell::Options{KEVO_E2E_SHELL, {}, {}, {}, {}, home});
  }

  // Main shown by the finished load of the front end.
  std::optional<Window> wait_main_shown() {
    auto main = shell_->wait_window(x_, "main");
    if (!main || !wait_until([&] { return x_.is_viewable(*main); }, 20s)) return std::nullopt;
    return main;
  }

  void wait_item() {
    ASSERT_TRUE(watcher_->wait_for_item()) << shell_->process().stderr_text();
    // dbusmenu exports the menu once the indicator has it.
    ASSERT_TRUE(wait_until([&] { return watcher_->menu().size() == 11; }))
        << shell_->process().stderr_text();
  }

  bool mark_becomes(const std::string& label, int state) {
    return wait_until([&] {
      auto e = watcher_->entry(label);
      return e && e->toggle_state == state;
    });
  }

  // A wrong cast or a signal the indicator lacks shows up as a GLib
  // warning, a bad access as a sanitizer report; the tray causes neither.
  // GLib starts each message with "(program:pid)". WebKit's helper processes
  // write to the shell's stderr too, and its web process logs a GLib critical
  // of its own now and then (the floor program's does as well), so only the
  // shell's own GLib messages count here.
  void TearDown() override {
    if (!shell_) return;
    const std::string err = shell_->process().stderr_text();
    const std::string own = ":" + std::to_string(shell_->pid()) + "): ";
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      const bool from_shell = line.find(own) != std::string::npos;
      for (const char* marker : {"-CRITICAL", "-WARNING"}) {
        EXPECT_FALSE(from_shell && line.find(marker) != std::string::npos) << err;
      }
      for (const char* marker : {"AddressSanitizer", "runtime error:"}) {
        EXPECT_EQ(line.find(marker), std::string::npos) << err;
      }
    }
  }

  FixtureServer frontend_{kFrontendPort, fixture("basic")};
  X11 x_;
  std::unique_ptr<StatusNotifierWatcher> watcher_;
  std::unique_ptr<Shell> shell_;
};

TEST_F(Tray, MenuHasTheElevenEntriesInOrderWithLabelsAndKinds) {
  start();
  wait_item();
  struct Row {
    std::string type, label, toggle_type;
  };
  const std::vector<Row> expected{
      {"standard", kShow, ""},         {"standard", kMiniPlayer, "checkmark"},
      {"separator", "", ""},           {"standard", kPlayPause, ""},
      {"standard", kNext, ""},         {"standard", kPrev, ""},
      {"separator", "", ""},           {"standard", kAutostart, "checkmark"},
      {"standard", kCheckUpdates, ""}, {"separator", "", ""},
      {"standard", kQuit, ""},
  };
  const auto menu = watcher_->menu();
  ASSERT_EQ(menu.size(), expected.size());
  for (std::size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    EXPECT_EQ(menu[i].type, expected[i].type);
    EXPECT_EQ(menu[i].label, expected[i].label);
    EXPECT_EQ(menu[i].toggle_type, expected[i].toggle_type);
    EXPECT_EQ(menu[i].toggle_state, 0) << "both marks start clear without a login entry";
    EXPECT_TRUE(menu[i].visible);
    EXPECT_TRUE(menu[i].enabled);
    EXPECT_FALSE(menu[i].has_shortcut);
  }

  // The icon is the application icon, written as a PNG into a folder of
  // ours in the runtime directory that only this user can enter.
  const auto icon = watcher_->item_property("IconName");
  ASSERT_TRUE(icon);
  const fs::path file(*icon);
  EXPECT_EQ(file.parent_path().parent_path(), fs::path(shell_->home()));
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
  ASSERT_TRUE(pixbuf) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 32);
}

TEST_F(Tray, AutostartMarkStartsSetWhenALoginEntryExists) {
  TempDir home;
  fs::create_directories(home.path() + "/.config/autostart");
  // Made by hand, any content: only the file's existence counts.
  std::ofstream(home.path() + "/.config/autostart/KevoMusic.desktop") << "by hand";
  start(TrayHost::Registered, home.path());
  wait_item();
  EXPECT_EQ(watcher_->entry(kAutostart)->toggle_state, 1);
  EXPECT_EQ(watcher_->entry(kMiniPlayer)->toggle_state, 0);
}

TEST_F(Tray, ShowBringsBackTheMainWindowThatACloseHid) {
  start();
  wait_item();
  auto main = wait_main_shown();
  ASSERT_TRUE(main);

  x_.request_close(*main);
  ASSERT_TRUE(wait_until([&] { return !x_.is_viewable(*main); })) << "with a tray, close hides";
  EXPECT_TRUE(shell_->process().running());

  ASSERT_TRUE(watcher_->click(kShow));
  EXPECT_TRUE(wait_until([&] { return x_.is_viewable(*main); }));
  EXPECT_TRUE(wait_until([&] { return x_.active_window() == main; })) << "shown and focused";
}

TEST_F(Tray, MiniPlayerEntryShowsAndHidesTheMiniPlayerAndTheMarkFollows) {
  start();
  wait_item();
  ASSERT_TRUE(wait_main_shown());
  // Created hidden.
  const auto hidden = x_.find(shell_->pid(), "mini-player");
  EXPECT_FALSE(hidden && x_.is_viewable(*hidden));

  ASSERT_TRUE(watcher_->click(kMiniPlayer));
  auto mini = shell_->wait_window(x_, "mini-player");
  ASSERT_TRUE(mini);
  ASSERT_TRUE(wait_until([&] { return x_.is_viewable(*mini); }));
  EXPECT_TRUE(mark_becomes(kMiniPlayer, 1));
  const Rect rect = x_.client_rect(*mini);
  EXPECT_EQ(rect.width, 300);
  EXPECT_EQ(rect.height, 110);
  EXPECT_EQ(x_.frame_extents(*mini), (std::vector<long>{0, 0, 0, 0})) << "no decorations";
  EXPECT_TRUE(x_.has_state(*mini, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(x_.has_state(*mini, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_EQ(x_.title(*mini), "KevoMusic — мини-плеер");
  EXPECT_FALSE(x_.resizable(*mini));

  ASSERT_TRUE(watcher_->click(kMiniPlayer));
  EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*mini); }));
  EXPECT_TRUE(mark_becomes(kMiniPlayer, 0));

  // Its own close hides it and clears the mark; the entry shows it again.
  ASSERT_TRUE(watcher_->click(kMiniPlayer));
  ASSERT_TRUE(wait_until([&] { return x_.is_viewable(*mini); }));
  ASSERT_TRUE(mark_becomes(kMiniPlayer, 1));
  x_.request_close(*mini);
  EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*mini); }));
  EXPECT_TRUE(mark_becomes(kMiniPlayer, 0));
  EXPECT_TRUE(x_.find(shell_->pid(), "mini-player")) << "hidden, not destroyed";
  ASSERT_TRUE(watcher_->click(kMiniPlayer));
  EXPECT_TRUE(wait_until([&] { return x_.is_viewable(*mini); }));
  EXPECT_TRUE(mark_becomes(kMiniPlayer, 1));
}

TEST_F(Tray, PlaybackEntriesReachThePageAsBridgeCalls) {
  start();
  wait_item();
  ASSERT_TRUE(frontend_.wait_for("flag:/:true"));
  ASSERT_TRUE(watcher_->click(kPlayPause));
  ASSERT_TRUE(watcher_->click(kNext));
  ASSERT_TRUE(watcher_->click(kPrev));
  const std::vector<std::string> expected{"bridge:togglePlay", "bridge:next", "bridge:prev"};
  auto calls = [&] {
    std::vector<std::string> seen;
    for (const auto& line : frontend_.reports()) {
      if (line.starts_with("bridge:")) seen.push_back(line);
    }
    return seen;
  };
  EXPECT_TRUE(wait_until([&] { return calls().size() >= expected.size(); }));
  EXPECT_EQ(calls(), expected);
}

TEST_F(Tray, AutostartEntrySwitchesTheLoginEntryAndTheMarkFollows) {
  start();
  wait_item();
  const fs::path entry = fs::path(shell_->home()) / ".config/autostart/KevoMusic.desktop";
  ASSERT_FALSE(fs::exists(entry));

  ASSERT_TRUE(watcher_->click(kAutostart));
  EXPECT_TRUE(wait_until([&] { return fs::exists(entry); }));
  EXPECT_TRUE(mark_becomes(kAutostart, 1));
  EXPECT_NE(read_file(entry).find("\nExec=" + std::string(KEVO_E2E_SHELL) + " \n"),
            std::string::npos)
      << read_file(entry);

  ASSERT_TRUE(watcher_->click(kAutostart));
  EXPECT_TRUE(wait_until([&] { return !fs::exists(entry); }));
  EXPECT_TRUE(mark_becomes(kAutostart, 0));

  // Removed by hand while the mark is set: the next activation finds no
  // entry, so it creates it again and the mark stays set.
  ASSERT_TRUE(watcher_->click(kAutostart));
  ASSERT_TRUE(wait_until([&] { return fs::exists(entry); }));
  ASSERT_TRUE(mark_becomes(kAutostart, 1));
  fs::remove(entry);
  ASSERT_TRUE(watcher_->click(kAutostart));
  EXPECT_TRUE(wait_until([&] { return fs::exists(entry); }));
  EXPECT_TRUE(mark_becomes(kAutostart, 1));
}

// The toolkit flips a check entry's mark on activation by itself; a switch
// that fails must not leave that flip showing.
TEST_F(Tray, AFailedAutostartSwitchLeavesTheMarkAlone) {
  TempDir home;
  start(TrayHost::Registered, home.path());
  wait_item();
  // The autostart folder cannot be made: a file stands in its place.
  std::ofstream(home.path() + "/.config/autostart") << "not a folder";
  ASSERT_TRUE(watcher_->click(kAutostart));
  // Activations are handled in order: once the next one has taken effect,
  // the autostart activation is done.
  ASSERT_TRUE(watcher_->click(kMiniPlayer));
  ASSERT_TRUE(mark_becomes(kMiniPlayer, 1));
  EXPECT_EQ(watcher_->entry(kAutostart)->toggle_state, 0);
  EXPECT_TRUE(fs::is_regular_file(home.path() + "/.config/autostart"));
}

TEST_F(Tray, QuitEndsTheProcessWithStatus0) {
  start();
  wait_item();
  ASSERT_TRUE(wait_main_shown());
  ASSERT_TRUE(watcher_->click(kQuit));
  const auto status = shell_->process().wait_exit(20s);
  ASSERT_TRUE(status) << "still running after quit";
  EXPECT_EQ(*status, 0) << shell_->process().stderr_text();
}

struct CloseCase {
  std::string name;
  std::optional<TrayHost> host;  // nothing: no watcher on the bus at all
  bool ends;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

class CloseMain : public Tray, public ::testing::WithParamInterface<CloseCase> {};

// Hiding assumes a tray to come back through; where the desktop shows none,
// a hidden main window would strand the user with an unreachable shell.
TEST_P(CloseMain, HidesWithATrayAndEndsTheApplicationWithoutOne) {
  start(GetParam().host);
  if (watcher_) {
    ASSERT_TRUE(watcher_->wait_for_item());
  }
  auto main = wait_main_shown();
  ASSERT_TRUE(main);
  x_.request_close(*main);
  if (GetParam().ends) {
    const auto status = shell_->process().wait_exit(20s);
    ASSERT_TRUE(status) << "a close without a tray must end the shell";
    EXPECT_EQ(*status, 0);
    const std::string err = shell_->process().stderr_text();
    EXPECT_EQ(occurrences(err, "closing the main window ends the application"), 1u) << err;
  } else {
    EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*main); }));
    EXPECT_TRUE(shell_->process().running());
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, CloseMain,
                         testing::Values(CloseCase{"NoWatcher", std::nullopt, true},
                                         CloseCase{"WatcherWithoutHost", TrayHost::Absent, true},
                                         CloseCase{"WatcherWithHost", TrayHost::Registered, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Tray, AHostRegisteringLaterRestoresHideOnClose) {
  start(TrayHost::Absent);
  ASSERT_TRUE(watcher_->wait_for_item());
  auto main = wait_main_shown();
  ASSERT_TRUE(main);
  const int queries = watcher_->host_queries();
  watcher_->register_host();
  // The shell reads the property again when the watcher says a host came.
  ASSERT_TRUE(wait_until([&] { return watcher_->host_queries() > queries; }));
  x_.request_close(*main);
  EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*main); }));
  EXPECT_TRUE(shell_->process().running()) << shell_->process().stderr_text();
}

}  // namespace
}  // namespace kevo::e2e
