// The shell's media player on the session's private bus, with the real binary and fixture pages
// that play audio: one player and it is ours, the values a desktop reads, every call reaching
// the page's own handler (or the bridge), a hostile page kept in bounds, and playerctl.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "bus_client.h"
#include "harness/fixture_server.h"
#include "harness/process.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/web_process.h"
#include "harness/x11.h"
#include "mpris_client.h"
#include "private_bus.h"
#include "tray_watcher/status_notifier_watcher.h"
#include "window_control.h"

namespace kevo::e2e {
namespace {

constexpr const char* kOurs = "org.mpris.MediaPlayer2.kevomusic";

void xdotool(std::vector<std::string> args) {
  Process run("/usr/bin/xdotool", Process::Options{std::move(args), {}, {}, {}, {}});
  (void)run.wait_exit(std::chrono::seconds(10));
}

// The seconds a page reported as "<prefix><seconds>", the first such report.
std::optional<double> reported_seconds(const FixtureServer& server, const std::string& prefix) {
  for (const auto& line : server.reports()) {
    if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size()));
  }
  return std::nullopt;
}

class PlayerTest : public ::testing::Test {
 protected:
  struct Environment {
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
    // The shell's limit of open descriptors, as `ulimit -n` sets it.
    std::optional<int> open_files;
  };

  // Serves `fixture` and starts the shell (`binary`, by default the one under test), with
  // `environment` on top of the session's; the player is read on `bus`, by default the
  // session's.
  void start(const std::string& fixture, std::vector<std::string> args = {},
             Environment environment = {}, GDBusConnection* bus = nullptr,
             std::string binary = KEVO_E2E_SHELL) {
    server_ = std::make_unique<FixtureServer>(KEVO_E2E_FRONTEND_PORT,
                                              std::string(KEVO_E2E_FIXTURES) + "/" + fixture);
    if (environment.open_files) {
      // The limit is set by sh, which then becomes the shell: the pid that names the windows
      // stays the same.
      args.insert(
          args.begin(),
          {"-c", "ulimit -n " + std::to_string(*environment.open_files) + " && exec \"$0\" \"$@\"",
           binary});
      binary = "/bin/sh";
    }
    shell_ = std::make_unique<Shell>(Shell::Options{std::move(binary),
                                                    std::move(args),
                                                    std::move(environment.set),
                                                    std::move(environment.unset),
                                                    {},
                                                    {}});
    main_ = shell_->wait_window(x_, "main");
    ASSERT_TRUE(main_) << shell_->process().stderr_text();
    ASSERT_TRUE(wait_until([&] { return x_.is_viewable(*main_); }, std::chrono::seconds(30)));
    client_ = std::make_unique<MprisClient>(bus ? bus : bus_.connection(), kOurs);
  }

  void click_to_play() {
    ASSERT_TRUE(server_->wait_for("loaded"));
    xdotool({"mousemove", "--window", std::to_string(*main_), "60", "60", "click", "1"});
    ASSERT_TRUE(server_->wait_for("audio:playing")) << "the page did not start playing";
  }

  // The engine's page process registers its own player within moments of playback; give it
  // that time, and more.
  bool another_player() {
    for (const auto& name : client_->player_names()) {
      if (name != kOurs) return true;
    }
    return false;
  }

  void expect_ours_alone() {
    EXPECT_FALSE(wait_until([&] { return another_player(); }, std::chrono::seconds(4)))
        << "a second player appeared";
    EXPECT_EQ(client_->player_names(), std::vector<std::string>{kOurs});
  }

  bool status_is(const std::string& status) {
    return wait_until([&] { return client_->text("Player", "PlaybackStatus") == status; });
  }

  X11 x_;
  BusClient bus_;
  std::unique_ptr<FixtureServer> server_;
  std::unique_ptr<Shell> shell_;
  std::optional<Window> main_;
  std::unique_ptr<MprisClient> client_;
};

TEST_F(PlayerTest, ExactlyOnePlayerIsOnTheBusAndItIsOurs) {
  start("player");
  click_to_play();
  ASSERT_TRUE(status_is("Playing"));
  expect_ours_alone();

  EXPECT_EQ(client_->text("", "Identity"), "KevoMusic");
  EXPECT_EQ(client_->text("", "DesktopEntry"), KEVO_E2E_IDENTIFIER);
  EXPECT_EQ(client_->flag("", "CanRaise"), true);
  EXPECT_EQ(client_->flag("", "CanQuit"), true);
  EXPECT_EQ(client_->flag("", "HasTrackList"), false);
}

// An object on the accessibility bus: the connection that serves it and its path.
struct Accessible {
  std::string owner;
  std::string path;
};

GVariant* accessible_call(GDBusConnection* bus, const Accessible& object, const char* interface,
                          const char* method, GVariant* args, const char* type) {
  return g_dbus_connection_call_sync(bus, object.owner.c_str(), object.path.c_str(), interface,
                                     method, args, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE,
                                     5000, nullptr, nullptr);
}

std::optional<pid_t> owner_pid(GDBusConnection* bus, const std::string& owner) {
  g_autoptr(GVariant) pid = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", owner.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!pid) return std::nullopt;
  guint32 value = 0;
  g_variant_get(pid, "(u)", &value);
  return static_cast<pid_t>(value);
}

// The first object named `name` at most `depth` levels below `from`, walked child by child as
// a screen reader walks, across the processes that serve the objects.
std::optional<Accessible> find_named(GDBusConnection* bus, const Accessible& from,
                                     const std::string& name, int depth) {
  g_autoptr(GVariant) own =
      accessible_call(bus, from, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
  if (own) {
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(own, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
        g_variant_get_string(value, nullptr) == name) {
      return from;
    }
  }
  if (depth == 0) return std::nullopt;
  g_autoptr(GVariant) count =
      accessible_call(bus, from, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)");
  if (!count) return std::nullopt;
  g_autoptr(GVariant) children = nullptr;
  g_variant_get(count, "(v)", &children);
  if (!g_variant_is_of_type(children, G_VARIANT_TYPE_INT32)) return std::nullopt;
  for (gint32 i = 0; i < g_variant_get_int32(children); ++i) {
    g_autoptr(GVariant) child =
        accessible_call(bus, from, "org.a11y.atspi.Accessible", "GetChildAtIndex",
                        g_variant_new("(i)", i), "((so))");
    if (!child) continue;
    const char* owner = nullptr;
    const char* path = nullptr;
    g_variant_get(child, "((&s&o))", &owner, &path);
    if (auto found = find_named(bus, Accessible{owner, path}, name, depth - 1)) return found;
  }
  return std::nullopt;
}

// What the accessibility registry behind `bus` (the session bus) offers of the shell `shell`:
// whether its application is listed, and the process that serves the object named `page_name`
// within it (the page's document); nothing while there is no accessibility bus.
struct AccessibleShell {
  bool listed = false;
  std::optional<pid_t> page_served_by;
};

AccessibleShell accessible_shell(GDBusConnection* bus, pid_t shell, const std::string& page_name) {
  AccessibleShell seen;
  g_autoptr(GVariant) address = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!address) return seen;
  const char* text = nullptr;
  g_variant_get(address, "(&s)", &text);
  g_autoptr(GDBusConnection) accessibility = g_dbus_connection_new_for_address_sync(
      text,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!accessibility) return seen;
  g_autoptr(GVariant) children = accessible_call(
      accessibility, Accessible{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"},
      "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
  if (!children) return seen;
  g_autoptr(GVariantIter) each = nullptr;
  g_variant_get(children, "(a(so))", &each);
  const char* owner = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(each, "(&s&o)", &owner, &path)) {
    if (owner_pid(accessibility, owner) != shell) continue;
    seen.listed = true;
    // Application, window, its box, the web view, then the page process's own objects.
    if (auto page = find_named(accessibility, Accessible{owner, path}, page_name, 8)) {
      seen.page_served_by = owner_pid(accessibility, page->owner);
    }
  }
  return seen;
}

constexpr const char* kEnginePlayerMayAppear =
    "KevoMusic: the web engine's own media player may appear on the session bus";

// However the session names its bus, and however few descriptors the shell may open, the page
// process cannot reach the bus, and the shell and the page, for the accessibility bus, can.
struct BusCase {
  const char* name;
  // The bus's listening address; "@" stands for a directory of the case's own.
  const char* listen;
  // Entries the shell is given in front of the bus's own address, which do not answer.
  const char* before;
  // No variable at all: the bus is found as `$XDG_RUNTIME_DIR/bus`.
  bool runtime_directory_only;
  // The shell's limit of open descriptors (`ulimit -n`), when it has one of the case's own.
  std::optional<int> open_files;
  friend void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }
};

class PlayerOnAnyBus : public PlayerTest, public ::testing::WithParamInterface<BusCase> {
 protected:
  static std::string in(std::string text, const std::string& directory) {
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@')) {
      text.replace(at, 1, directory);
    }
    return text;
  }
};

TEST_P(PlayerOnAnyBus, ExactlyOnePlayerIsOnTheBusAndItIsOurs) {
  const auto& c = GetParam();
  TempDir directory;
  test::PrivateBus bus(in(c.listen, directory.path()));
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start on " << c.listen;
  g_autoptr(GDBusConnection) connection = bus.connect();
  ASSERT_TRUE(connection);
  // The accessibility bridge on, to find its bus through the session bus.
  Environment environment{{{"NO_AT_BRIDGE", "0"}}, {}, c.open_files};
  if (c.runtime_directory_only) {
    environment.set["XDG_RUNTIME_DIR"] = directory.path();
    environment.unset.push_back("DBUS_SESSION_BUS_ADDRESS");
  } else {
    environment.set["DBUS_SESSION_BUS_ADDRESS"] = in(c.before, directory.path()) + bus.address();
  }
  start("player", {}, std::move(environment), connection);
  if (c.open_files) {
    rlimit limit{};
    ASSERT_EQ(::prlimit(shell_->pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, static_cast<rlim_t>(*c.open_files));
  }
  click_to_play();
  ASSERT_TRUE(status_is("Playing")) << shell_->process().stderr_text();
  expect_ours_alone();
  EXPECT_EQ(shell_->process().stderr_text().find(kEnginePlayerMayAppear), std::string::npos)
      << shell_->process().stderr_text();
  // The shell found the accessibility bus through the session bus, and the page's document is
  // reached through the shell's window, served by the page process.
  AccessibleShell seen;
  EXPECT_TRUE(wait_until([&] {
    seen = accessible_shell(connection, shell_->pid(), "player fixture");
    return seen.listed && seen.page_served_by;
  })) << "the shell is listed: "
      << seen.listed << ", the page is reached: " << seen.page_served_by.has_value();
  if (seen.page_served_by) {
    const auto pages = web_processes_of(shell_->pid());
    EXPECT_NE(std::find(pages.begin(), pages.end(), *seen.page_served_by), pages.end())
        << "the page's document is served by " << *seen.page_served_by
        << ", not by a page process of the shell";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, PlayerOnAnyBus,
    ::testing::Values(
        BusCase{"RuntimeDirectoryOnly", "unix:path=@/bus", "", true, {}},
        BusCase{"Abstract", "unix:abstract=kevo-e2e-bus", "", false, {}},
        BusCase{"Tcp", "tcp:host=127.0.0.1,port=0", "", false, {}},
        BusCase{"NonceTcp", "nonce-tcp:host=127.0.0.1,port=0", "", false, {}},
        BusCase{"SeveralPaths", "unix:path=@/bus", "unix:path=@/nobody-listens;", false, {}},
        BusCase{"SeveralKinds",
                "unix:abstract=kevo-e2e-later",
                "unix:path=@/gone/bus;tcp:host=127.0.0.1,port=1;",
                false,
                {}},
        BusCase{"FewDescriptors", "unix:path=@/bus", "", false, 512}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy of the shell whose extension for the engine's page processes is missing or does not
// load: the shell still runs and plays, and says once that the engine's player may appear, which
// it then does.
struct BrokenExtension {
  const char* name;
  // What lies in web-extensions/ beside the copy under the extension's name: nothing (and no
  // directory), or a copy of this file.
  std::optional<std::string> extension;
  const char* reason;
  friend void PrintTo(const BrokenExtension& broken, std::ostream* os) { *os << broken.name; }
};

class WithoutTheEngineExtension : public PlayerTest,
                                  public ::testing::WithParamInterface<BrokenExtension> {};

TEST_P(WithoutTheEngineExtension, TheShellSaysOnceThatTheEnginePlayerMayAppear) {
  const auto& broken = GetParam();
  TempDir directory;
  const std::filesystem::path copy = std::filesystem::path(directory.path()) / "kevo-desktop";
  const std::filesystem::path shell(KEVO_E2E_SHELL);
  std::filesystem::copy_file(shell, copy);
  std::filesystem::copy_file(shell.parent_path() / "kevo-web.so",
                             copy.parent_path() / "kevo-web.so");
  if (broken.extension) {
    std::filesystem::create_directory(copy.parent_path() / "web-extensions");
    std::filesystem::copy_file(*broken.extension,
                               copy.parent_path() / "web-extensions" / "kevo-session-bus-off.so");
  }
  start("player", {}, {}, nullptr, copy.string());
  click_to_play();
  ASSERT_TRUE(status_is("Playing")) << shell_->process().stderr_text();
  EXPECT_TRUE(wait_until([&] { return another_player(); }, std::chrono::seconds(10)))
      << "the engine's player did not appear: the warning would not be true";
  const std::string err = shell_->process().stderr_text();
  const auto at = err.find(kEnginePlayerMayAppear);
  ASSERT_NE(at, std::string::npos) << err;
  const std::string said = err.substr(at, err.find('\n', at) - at);
  EXPECT_NE(said.find(broken.reason), std::string::npos) << said;
  EXPECT_EQ(err.find(kEnginePlayerMayAppear, at + 1), std::string::npos) << "said once: " << err;
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, WithoutTheEngineExtension,
    ::testing::Values(BrokenExtension{"Missing", std::nullopt, "no kevo-session-bus-off.so in "},
                      BrokenExtension{"NotALibrary",
                                      std::string(KEVO_E2E_FIXTURES) + "/player/index.html",
                                      " did not load kevo-session-bus-off.so"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, MetadataFollowsThePageAndCallsReachItsHandlers) {
  start("player");
  ASSERT_TRUE(wait_until([&] { return client_->metadata_text("xesam:title") == "First Song"; }));
  EXPECT_EQ(client_->metadata_artists(), std::vector<std::string>{"Fixture Artist"});
  EXPECT_EQ(client_->metadata_text("xesam:album"), "Fixture Album");
  const auto track = client_->metadata_text("mpris:trackid");
  ASSERT_TRUE(track);
  EXPECT_FALSE(track->starts_with("/org/mpris")) << *track;
  // The cover is copied to a file that GIO can open.
  ASSERT_TRUE(wait_until([&] { return client_->metadata_text("mpris:artUrl").has_value(); }));
  const auto art = *client_->metadata_text("mpris:artUrl");
  ASSERT_TRUE(art.starts_with("file://")) << art;
  g_autofree char* art_path = g_filename_from_uri(art.c_str(), nullptr, nullptr);
  ASSERT_NE(art_path, nullptr);
  EXPECT_TRUE(std::filesystem::exists(art_path));

  click_to_play();
  ASSERT_TRUE(status_is("Playing"));
  ASSERT_TRUE(wait_until([&] { return client_->flag("Player", "CanSeek") == true; }));

  ASSERT_TRUE(client_->call("Player", "PlayPause"));
  EXPECT_TRUE(server_->wait_for("handler:pause"));
  ASSERT_TRUE(status_is("Paused"));
  ASSERT_TRUE(client_->call("Player", "PlayPause"));
  EXPECT_TRUE(server_->wait_for("handler:play"));
  ASSERT_TRUE(status_is("Playing"));
  ASSERT_TRUE(client_->call("Player", "Pause"));
  ASSERT_TRUE(status_is("Paused"));

  ASSERT_TRUE(client_->call("Player", "Next"));
  EXPECT_TRUE(server_->wait_for("handler:nexttrack"));
  EXPECT_TRUE(wait_until([&] { return client_->metadata_text("xesam:title") == "Second Song"; }))
      << "a title changed in place did not reach the player";
  ASSERT_TRUE(client_->call("Player", "Previous"));
  EXPECT_TRUE(server_->wait_for("handler:previoustrack"));

  // A stale track id is ignored; the current one moves the page to 20 s.
  const auto current = client_->metadata_text("mpris:trackid");
  ASSERT_TRUE(current);
  ASSERT_TRUE(
      client_->call("Player", "SetPosition",
                    g_variant_new("(ox)", "/app/kevomusic/stale/track/1", gint64{10'000'000})));
  ASSERT_TRUE(client_->call("Player", "SetPosition",
                            g_variant_new("(ox)", current->c_str(), gint64{20'000'000})));
  ASSERT_TRUE(server_->wait_for("audio:seeked:20.0"));
  EXPECT_EQ(reported_seconds(*server_, "handler:seekto:"), 20.0)
      << "the stale SetPosition reached the page first";
  EXPECT_TRUE(wait_until([&] { return client_->seeked_to(20'000'000, 300'000); }))
      << "no Seeked signal for the page's seek";

  // Seek is relative: from 20 s, +5 s asks the page for 25 s, not for 5 s.
  ASSERT_TRUE(wait_until([&] {
    auto at = client_->position();
    return at && std::llabs(*at - 20'000'000) < 300'000;
  })) << "the position did not follow the page";
  ASSERT_TRUE(client_->call("Player", "Seek", g_variant_new("(x)", gint64{5'000'000})));
  ASSERT_TRUE(server_->wait_for("audio:seeked:25.0"));
  // Backwards past the start clamps at 0.
  ASSERT_TRUE(client_->call("Player", "Seek", g_variant_new("(x)", gint64{-60'000'000})));
  EXPECT_TRUE(server_->wait_for("handler:seekto:0.0"));
}

TEST_F(PlayerTest, RaiseShowsAHiddenMainAndQuitRunsTheExitSteps) {
  // With a tray to come back by, closing main hides it.
  StatusNotifierWatcher panel(TrayHost::Registered);
  start("player");
  ASSERT_TRUE(panel.wait_for_item()) << shell_->process().stderr_text();
  x_.request_close(*main_);
  ASSERT_TRUE(wait_until([&] { return !x_.is_viewable(*main_); })) << "main did not hide";
  ASSERT_TRUE(client_->call("", "Raise"));
  EXPECT_TRUE(wait_until([&] { return x_.is_viewable(*main_) && x_.active_window() == main_; }))
      << "Raise did not show and focus main";

  const std::string state =
      shell_->home() + "/.config/" + KEVO_E2E_IDENTIFIER + "/.window-state.json";
  const std::string art = shell_->home() + "/.cache/" + KEVO_E2E_IDENTIFIER + "/art";
  ASSERT_TRUE(wait_until([&] { return client_->metadata_text("mpris:artUrl").has_value(); }));
  ASSERT_TRUE(std::filesystem::exists(art));
  ASSERT_TRUE(client_->call("", "Quit"));
  EXPECT_EQ(shell_->process().wait_exit(std::chrono::seconds(20)), 0);
  EXPECT_TRUE(std::filesystem::exists(state)) << "the exit steps did not write the window state";
  EXPECT_FALSE(std::filesystem::exists(art)) << "the cover art outlived the shell";
}

TEST_F(PlayerTest, ATakenNameIsSaidOnceAndTheShellCarriesOn) {
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      bus_.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kOurs, 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  start("player");
  ASSERT_TRUE(server_->wait_for("loaded"));
  const std::string text = shell_->process().stderr_text();
  const std::string said = std::string("the media player name ") + kOurs + " is taken";
  const auto first = text.find(said);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(said, first + 1), std::string::npos) << "said more than once";
  EXPECT_TRUE(shell_->process().running());
}

TEST_F(PlayerTest, APageWithoutMediaSessionIsDrivenThroughTheBridge) {
  start("player-bridge");
  click_to_play();
  // Its element alone makes a track with a length and a status.
  ASSERT_TRUE(status_is("Playing"));
  EXPECT_TRUE(client_->metadata_text("mpris:trackid").has_value());
  EXPECT_EQ(client_->flag("Player", "CanSeek"), false);
  ASSERT_TRUE(client_->call("Player", "PlayPause"));
  EXPECT_TRUE(server_->wait_for("bridge:togglePlay"));
  EXPECT_TRUE(status_is("Paused"));
  ASSERT_TRUE(client_->call("Player", "Next"));
  EXPECT_TRUE(server_->wait_for("bridge:next"));
  ASSERT_TRUE(client_->call("Player", "Previous"));
  EXPECT_TRUE(server_->wait_for("bridge:prev"));
}

struct BridgePageCase {
  const char* fixture;
  const char* loaded;
  bool can_go_next;
  friend void PrintTo(const BridgePageCase& c, std::ostream* os) { *os << c.fixture; }
};

class BridgeOnlyPage : public PlayerTest, public ::testing::WithParamInterface<BridgePageCase> {};

// Without Media Session handlers the buttons a desktop shows are the bridge methods the page
// defines: none for a page with no bridge object.
TEST_P(BridgeOnlyPage, OffersOnlyWhatItsBridgeDefines) {
  start(GetParam().fixture);
  ASSERT_TRUE(server_->wait_for(GetParam().loaded));
  const bool expected = GetParam().can_go_next;
  const auto flags_are = [&](bool value) {
    return client_->flag("Player", "CanGoNext") == value &&
           client_->flag("Player", "CanGoPrevious") == value &&
           client_->flag("Player", "CanPlay") == value &&
           client_->flag("Player", "CanPause") == value;
  };
  EXPECT_TRUE(wait_until([&] { return flags_are(expected); }))
      << "CanGoNext is " << testing::PrintToString(client_->flag("Player", "CanGoNext"));
  // Before the page's first report the shell offers nothing either, and that report may come
  // just after the load: the flags must still be so once it has had time to arrive.
  EXPECT_FALSE(wait_until([&] { return !flags_are(expected); }, std::chrono::seconds(2)))
      << "CanGoNext turned to " << testing::PrintToString(client_->flag("Player", "CanGoNext"));
}

INSTANTIATE_TEST_SUITE_P(Pages, BridgeOnlyPage,
                         ::testing::Values(BridgePageCase{"nobridge", "nobridge:loaded", false},
                                           BridgePageCase{"player-bridge", "loaded", true}),
                         [](const auto& info) {
                           return info.param.can_go_next ? std::string("WithABridge")
                                                         : std::string("WithoutABridge");
                         });

TEST_F(PlayerTest, HostileStateLeavesTheShellResponsiveAndTheValuesBounded) {
  start("player-hostile");
  EXPECT_TRUE(server_->wait_for("handler-visible:false"));
  ASSERT_TRUE(server_->wait_for("flood:done", std::chrono::seconds(60)));
  // Once the flood has been taken, the last state stands, cut to size.
  ASSERT_TRUE(wait_until([&] {
    auto title = client_->metadata_text("xesam:title");
    return title && !title->empty();
  }));
  const auto title = *client_->metadata_text("xesam:title");
  EXPECT_LE(title.size(), 512u);
  EXPECT_TRUE(g_utf8_validate(title.c_str(), static_cast<gssize>(title.size()), nullptr));
  const auto artists = client_->metadata_artists();
  ASSERT_EQ(artists.size(), 1u);
  EXPECT_LE(artists[0].size(), 512u);
  EXPECT_FALSE(client_->metadata_text("mpris:length").has_value());
  // The shell still answers at once, on the bus and in its windows.
  EXPECT_EQ(client_->text("", "Identity"), "KevoMusic");
  EXPECT_TRUE(x_.is_viewable(*main_));
  EXPECT_TRUE(shell_->process().running());
}

TEST_F(PlayerTest, PlayerctlSeesThePlayerAndControlsIt) {
  start("player");
  click_to_play();
  ASSERT_TRUE(status_is("Playing"));
  const auto playerctl = [](std::vector<std::string> args) {
    args.insert(args.begin(), "--player=kevomusic");
    Process run("/usr/bin/playerctl", Process::Options{std::move(args), {}, {}, {}, {}});
    (void)run.wait_exit(std::chrono::seconds(10));
    return run.stdout_text();
  };
  EXPECT_EQ(playerctl({"metadata", "title"}), "First Song\n");
  EXPECT_EQ(playerctl({"status"}), "Playing\n");
  playerctl({"pause"});
  EXPECT_TRUE(server_->wait_for("handler:pause"));
  playerctl({"next"});
  EXPECT_TRUE(server_->wait_for("handler:nexttrack"));
}

// The command-line actions, through the single-instance channel or at the first launch.
class LaunchActionTest : public PlayerTest {
 protected:
  // A second launch with `args`: its exit status.
  std::optional<int> second_launch(std::vector<std::string> args) {
    Shell second(Shell::Options{KEVO_E2E_SHELL, std::move(args), {}, {}, {}, {}});
    return second.process().wait_exit(std::chrono::seconds(30));
  }
};

TEST_F(LaunchActionTest, ASecondLaunchWithNextReachesThePageAndLeavesMainBehind) {
  start("player");
  click_to_play();
  ASSERT_TRUE(status_is("Playing"));
  FocusThief thief(x_);
  ASSERT_TRUE(thief.take_focus());
  const auto thief_window = x_.active_window();

  EXPECT_EQ(second_launch({"--next"}), 0);
  EXPECT_TRUE(server_->wait_for("handler:nexttrack"));
  EXPECT_EQ(second_launch({"--play-pause"}), 0);
  EXPECT_TRUE(server_->wait_for("handler:pause"));
  EXPECT_EQ(x_.active_window(), thief_window) << "main was brought forward";

  // --show does bring it forward.
  EXPECT_EQ(second_launch({"--show"}), 0);
  EXPECT_TRUE(wait_until([&] { return x_.active_window() == main_; }));
  // --toggle-window hides a shown main.
  EXPECT_EQ(second_launch({"--toggle-window"}), 0);
  EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*main_); }));
}

TEST_F(LaunchActionTest, ASecondLaunchWithAnUnknownArgumentBringsMainForward) {
  start("player");
  FocusThief thief(x_);
  ASSERT_TRUE(thief.take_focus());
  EXPECT_EQ(second_launch({"--no-such-option", "kevo://x"}), 0);
  EXPECT_TRUE(wait_until([&] { return x_.active_window() == main_; }));
  for (const auto& line : server_->reports()) {
    EXPECT_FALSE(line.starts_with("handler:") || line.starts_with("bridge:")) << line;
  }
}

struct FirstLaunchCase {
  const char* fixture;
  const char* reaches;
  friend void PrintTo(const FirstLaunchCase& c, std::ostream* os) { *os << c.fixture; }
};

class FirstLaunchAction : public LaunchActionTest,
                          public ::testing::WithParamInterface<FirstLaunchCase> {};

// Right after the load the page's report may not have arrived yet: a page with handlers must
// still get its handler, not the bridge.
TEST_P(FirstLaunchAction, IsPerformedOnceThePageHasLoaded) {
  start(GetParam().fixture, {"--next"});
  EXPECT_TRUE(server_->wait_for(GetParam().reaches));
  EXPECT_TRUE(server_->wait_for("loaded"));
  EXPECT_EQ(server_->count(GetParam().reaches), 1u);
  EXPECT_EQ(server_->count("bridge:next") + server_->count("handler:nexttrack"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Pages, FirstLaunchAction,
                         ::testing::Values(FirstLaunchCase{"player", "handler:nexttrack"},
                                           FirstLaunchCase{"player-bridge", "bridge:next"}),
                         [](const auto& info) {
                           return std::string(info.param.fixture) == "player" ? "MediaSession"
                                                                              : "BridgeOnly";
                         });

TEST(LaunchHelp, ListsTheOptionsAndEndsAtOnce) {
  Process help(KEVO_E2E_SHELL, Process::Options{{"--help"}, {}, {}, {}, {}});
  EXPECT_EQ(help.wait_exit(std::chrono::seconds(10)), 0);
  const std::string text = help.stdout_text();
  for (const char* option :
       {"--play-pause", "--next", "--previous", "--toggle-window", "--show", "--help"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option << " missing from\n" << text;
  }
}

}  // namespace
}  // namespace kevo::e2e
