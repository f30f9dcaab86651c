// The global shortcuts and the page command channel on the real shell under
// Xvfb and openbox: real key events through XTest (xdotool) to the real grabs,
// and the remote fixture frontend asking the host for commands.

#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/XKBlib.h>

#include <array>
#include <initializer_list>
#include <thread>

#include "harness/fixture_server.h"
#include "harness/process.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"

namespace kevo::e2e {
namespace {

// Starts the shell as a separate process and judges it from outside, by the lines its page reports
// to a fixture server, the state of its X window and its stderr. A key sent with xdotool goes
// through the X server to whichever client has grabbed it; when that is the shell, the page's
// resulting call comes back as a "bridge:" report, and bridge_calls() lists these in order. The
// fixture server has to listen before the shell starts, since the shell's first page comes from
// it. Several tests send previous-track last as a marker, so that an unwanted earlier call shows
// up in the compared list.
constexpr int kFrontendPort = KEVO_E2E_FRONTEND_PORT;

std::string fixture(const std::string& name) {
  return std::string(KEVO_E2E_FIXTURES) + "/" + name;
}

Shell start_shell() {
  return Shell(Shell::Options{KEVO_E2E_SHELL, {}, {}, {}, {}, {}});
}

// One xdotool command: "key XF86AudioNext", "keydown ...". XTest events, as a
// keyboard would send them.
void xdotool(std::initializer_list<std::string> args) {
  Process run("/usr/bin/xdotool", Process::Options{args, {}, {}, {}, {}});
  // Waiting for the exit keeps the events of successive calls in order. A failure here leaves only
  // this helper; the calling test goes on unless it checks for fatal failures.
  ASSERT_EQ(run.wait_exit(std::chrono::seconds(10)), 0) << run.stderr_text();
}

// Drops the seven characters of "bridge:", so "bridge:next" becomes "next"; other reports are
// skipped.
std::vector<std::string> bridge_calls(const FixtureServer& server) {
  std::vector<std::string> calls;
  for (const auto& line : server.reports()) {
    if (line.starts_with("bridge:")) calls.push_back(line.substr(7));
  }
  return calls;
}

// True as soon as there are at least `n` calls, so surplus ones pass here; callers compare the
// whole list afterwards.
bool calls_reach(const FixtureServer& server, std::size_t n) {
  return wait_until([&] { return bridge_calls(server).size() >= n; });
}

// Reads the locked modifiers alone, so a Shift or Ctrl that is merely held down doesn't show.
unsigned int locked_modifiers(X11& x) {
  XkbStateRec state{};
  XkbGetState(x.display(), XkbUseCoreKbd, &state);
  return state.locked_mods;
}

// Another client holding a key, as a media player or desktop would.
class KeyHolder {
 public:
  KeyHolder(const std::string& keysym, unsigned int mask, bool count = false)
      : process_(KEVO_E2E_GRAB_KEY,
                 Process::Options{
                     count ? std::vector<std::string>{keysym, std::to_string(mask), "--count"}
                           : std::vector<std::string>{keysym, std::to_string(mask)},
                     {},
                     {},
                     {},
                     {}}) {}
  // The helper starts on its own time, so a test must wait here before counting on the grab. A
  // refused grab never prints "grabbed" and ends as false.
  bool wait_grabbed() {
    return wait_until([&] { return process_.stdout_text().find("grabbed") != std::string::npos; });
  }
  // Stays at zero without `count`, as the helper then prints no presses. "press\npress\n" matches
  // at 0 and 6, giving 2.
  std::size_t presses() const {
    const std::string text = process_.stdout_text();
    std::size_t n = 0;
    for (auto at = text.find("press"); at != std::string::npos; at = text.find("press", at + 1))
      ++n;
    return n;
  }

 private:
  Process process_;
};

class Shortcuts : public ::testing::Test {
 protected:
  // The shell on the shortcuts fixture, its main window shown by the first load.
  void start() {
    // Each step relies on the one before: the server answers the first load, the load shows the
    // window, and keys make sense once it is viewable. The assertions return from start() alone,
    // so tests call it through ASSERT_NO_FATAL_FAILURE.
    server_ = std::make_unique<FixtureServer>(kFrontendPort, fixture("shortcuts"));
    shell_ = std::make_unique<Shell>(start_shell());
    ASSERT_TRUE(server_->wait_for("loaded:/")) << shell_->process().stderr_text();
    main_ = shell_->wait_window(x_, "main");
    ASSERT_TRUE(main_);
    ASSERT_TRUE(wait_until([&] { return x_.is_viewable(*main_); }));
  }

  // Members are destroyed in reverse order, so the shell ends before the server it loads from and
  // before this X connection.
  X11 x_;
  std::unique_ptr<FixtureServer> server_;
  std::unique_ptr<Shell> shell_;
  std::optional<Window> main_;
};

using Calls = std::vector<std::string>;

TEST_F(Shortcuts, MediaKeysReachThePageWhileMainIsHidden) {
  ASSERT_NO_FATAL_FAILURE(start());
  xdotool({"key", "ctrl+alt+v"});
  // Waits for the hiding to take effect, so the media keys below really meet a hidden window.
  ASSERT_TRUE(wait_until([&] { return !x_.is_viewable(*main_); }));

  xdotool({"key", "XF86AudioNext"});
  xdotool({"key", "XF86AudioPrev"});
  xdotool({"key", "XF86AudioPlay"});
  EXPECT_TRUE(calls_reach(*server_, 3));
  EXPECT_EQ(bridge_calls(*server_), (Calls{"next", "prev", "togglePlay"}));
  EXPECT_EQ(shell_->process().stderr_text().find("global shortcut"), std::string::npos)
      << shell_->process().stderr_text();
}

TEST_F(Shortcuts, HoldingNextTrackGivesOneCall) {
  // The server repeats held keys: shown first on a client of our own, so that
  // a single call below means the repeats were seen and folded, not missing.
  XKeyboardControl control{};
  // No key is named in the change, so it turns repeat on for the keyboard as a whole.
  control.auto_repeat_mode = AutoRepeatModeOn;
  XChangeKeyboardControl(x_.display(), KBAutoRepeatMode, &control);
  x_.sync();
  const auto hold = [] {
    xdotool({"keydown", "XF86AudioNext"});
    // Holding a key is a matter of time; the server's default repeat delay
    // is 660 ms, at 25 repeats a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    xdotool({"keyup", "XF86AudioNext"});
  };
  {
    // The block ends the probe before start(), as the shell would be refused a key that another
    // client still holds. 1200 ms less the 660 ms delay leaves 540 ms, about 13 repeats at 40 ms
    // each, so asking for 3 presses leaves ample room.
    KeyHolder probe("XF86AudioNext", 0, true);
    ASSERT_TRUE(probe.wait_grabbed());
    hold();
    ASSERT_TRUE(wait_until([&] { return probe.presses() >= 3; })) << "the key does not repeat";
  }

  ASSERT_NO_FATAL_FAILURE(start());
  hold();
  xdotool({"key", "XF86AudioPrev"});  // everything before it has been handled
  ASSERT_TRUE(calls_reach(*server_, 2));
  EXPECT_EQ(bridge_calls(*server_), (Calls{"next", "prev"}));
  // The release must have ended the fold: a fresh press counts again.
  xdotool({"key", "XF86AudioNext"});
  EXPECT_TRUE(calls_reach(*server_, 3));
  EXPECT_EQ(bridge_calls(*server_), (Calls{"next", "prev", "next"})) << "released, pressed again";
}

TEST_F(Shortcuts, ShiftNextDoesNothingWhileCapsAndNumLockDoNotMatter) {
  ASSERT_NO_FATAL_FAILURE(start());
  xdotool({"key", "shift+XF86AudioNext"});

  xdotool({"key", "Caps_Lock"});
  ASSERT_TRUE(locked_modifiers(x_) & LockMask);
  xdotool({"key", "XF86AudioNext"});
  xdotool({"key", "Num_Lock"});
  ASSERT_TRUE(locked_modifiers(x_) & Mod2Mask);
  xdotool({"key", "XF86AudioNext"});  // both on
  xdotool({"key", "Caps_Lock"});
  ASSERT_FALSE(locked_modifiers(x_) & LockMask);
  xdotool({"key", "XF86AudioNext"});  // Num Lock alone
  // Turns the last lock off again, so previous-track is pressed with neither lock on.
  xdotool({"key", "Num_Lock"});
  xdotool({"key", "XF86AudioPrev"});

  // Three next-track presses came with Caps Lock, both locks and Num Lock, then the marker. A call
  // for Shift+next would put a fourth "next" in front of "prev".
  ASSERT_TRUE(calls_reach(*server_, 4));
  EXPECT_EQ(bridge_calls(*server_), (Calls{"next", "next", "next", "prev"}))
      << "no call for Shift+next; one for each press with the locks on";
}

TEST_F(Shortcuts, CtrlAltVHidesAShownMainAndBringsAHiddenOneForward) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Fixes the starting state as shown and focused before the first toggle.
  ASSERT_TRUE(wait_until([&] { return x_.active_window() == main_; }));

  xdotool({"key", "ctrl+alt+v"});
  EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*main_); }));

  xdotool({"key", "ctrl+alt+v"});
  EXPECT_TRUE(wait_until([&] { return x_.is_viewable(*main_); }));
  EXPECT_TRUE(wait_until([&] { return x_.active_window() == main_; })) << "shown and focused";

  xdotool({"key", "ctrl+alt+v"});
  EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*main_); }));
}

TEST_F(Shortcuts, AnotherClientHoldingNextTakesThatKeyOnly) {
  // Must hold the key before the shell starts, so that it is the shell's grab that is refused.
  KeyHolder holder("XF86AudioNext", 0);
  ASSERT_TRUE(holder.wait_grabbed());
  ASSERT_NO_FATAL_FAILURE(start());

  std::array<char, 256> text{};
  XGetErrorText(x_.display(), BadAccess, text.data(), static_cast<int>(text.size()));
  const std::string expected =
      std::string("KevoMusic: the global shortcut MediaTrackNext is not available: ") +
      text.data() + "\n";
  // The first and last match coincide when the phrase occurs once, but also when it is absent; the
  // next check rules out absence.
  EXPECT_EQ(shell_->process().stderr_text().find("global shortcut"),
            shell_->process().stderr_text().rfind("global shortcut"))
      << "one failure, written once";
  EXPECT_NE(shell_->process().stderr_text().find(expected), std::string::npos)
      << shell_->process().stderr_text();

  xdotool({"key", "XF86AudioNext"});  // the other client's
  xdotool({"key", "XF86AudioPlay"});
  xdotool({"key", "XF86AudioPrev"});
  ASSERT_TRUE(calls_reach(*server_, 2));
  EXPECT_EQ(bridge_calls(*server_), (Calls{"togglePlay", "prev"}));
  xdotool({"key", "ctrl+alt+v"});
  EXPECT_TRUE(wait_until([&] { return !x_.is_viewable(*main_); })) << "Ctrl+Alt+V still works";
}

TEST(PageCommands, TheRemoteFrontendIsRefusedEveryCommand) {
  FixtureServer server(kFrontendPort, fixture("commands"));
  Shell shell = start_shell();
  EXPECT_TRUE(server.wait_for("ipc:defined:true")) << "defined before the page's first script";
  EXPECT_TRUE(server.wait_for("ipc:kept:true")) << "the page cannot replace it";
  EXPECT_TRUE(server.wait_for("ipc:handler-visible:false"));
  // Includes the title and version queries, which a local page in `main` is granted.
  const std::vector<std::string> refused{"plugin:window|title", "plugin:updater|check",
                                         "plugin:process|restart",
                                         "plugin:global-shortcut|register", "plugin:app|version"};
  for (const auto& cmd : refused) {
    EXPECT_TRUE(server.wait_for("ipc:" + cmd + ":rejected:Command " + cmd + " not allowed by ACL"))
        << cmd;
  }
  // A different refusal: this one passes the permission table and fails because no such command
  // exists.
  EXPECT_TRUE(server.wait_for("ipc:openDevTools:rejected:Command openDevTools not found"));
  // Runs after the waits above, so the answers to those commands are in; it also catches a success
  // of a command not listed here.
  for (const auto& line : server.reports()) {
    EXPECT_EQ(line.find(":resolved:"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kevo::e2e
