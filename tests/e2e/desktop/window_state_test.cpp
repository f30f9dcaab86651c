// Remembered window state with the real shell under openbox: geometry and the maximised state
// come back on the next start, a position on no monitor is not applied, the splash window is
// never remembered, a corrupt file is ignored and replaced, and a kill during the save never
// leaves a damaged file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include "desktop/window_state_file.h"
#include "harness/process.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"
#include "tray_watcher/status_notifier_watcher.h"
#include "window_control.h"

namespace kevo::e2e {
namespace {

using desktop::WindowRecord;
using desktop::WindowRecords;

std::string state_file(const std::string& home) {
  return home + "/.config/" + KEVO_E2E_IDENTIFIER + "/.window-state.json";
}

void write_state_file(const std::string& home, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(state_file(home)).parent_path());
  std::ofstream(state_file(home), std::ios::binary) << text;
}

Result<WindowRecords> read_state(const std::string& home) {
  return desktop::parse_window_state(read_file(state_file(home)));
}

// One run of the shell in a given home, up to the moment its main window is shown. No front end
// is served: the load fails at once and the page-load hook shows main over the engine's error
// page, which is all these cases need of it.
class ShellRun {
 public:
  ShellRun(X11& x, const std::string& home, std::map<std::string, std::string> env = {})
      : x_(x), shell_(Shell::Options{KEVO_E2E_SHELL, {}, std::move(env), {}, {}, home}) {
    main_ = shell_.wait_window(x, "main");
    shown_ = main_ && wait_until([&] { return x.is_viewable(*main_); }, std::chrono::seconds(30));
  }

  [[nodiscard]] bool shown() const { return shown_; }
  [[nodiscard]] Window main() const { return *main_; }
  [[nodiscard]] Shell& shell() { return shell_; }
  [[nodiscard]] Rect rect() { return x_.client_rect(*main_); }

  // Frame position of the main window, as the window-state file records it.
  [[nodiscard]] std::pair<int, int> frame_position() {
    const Rect client = rect();
    const auto frame = x_.frame_extents(*main_);
    return {client.x - static_cast<int>(frame.at(0)), client.y - static_cast<int>(frame.at(2))};
  }

  [[nodiscard]] bool place(Rect client) {
    move_resize(x_, *main_, client);
    return wait_until([&] { return settled(x_, *main_, client); });
  }

  // Maximises or restores main and waits until the shell has laid it out that way.
  [[nodiscard]] bool maximize(bool maximized) {
    const Rect before = rect();
    set_maximized(x_, *main_, maximized);
    return wait_until([&] {
      const Rect now = rect();
      return is_maximized(x_, *main_) == maximized && now.width != before.width &&
             settled(x_, *main_, now);
    });
  }

  // With no tray to come back through (no panel on this bus), closing the main window ends the
  // shell through its exit sequence, which saves the window state.
  [[nodiscard]] std::optional<int> quit() {
    x_.request_close(*main_);
    return shell_.process().wait_exit(std::chrono::seconds(20));
  }

 private:
  X11& x_;
  Shell shell_;
  std::optional<Window> main_;
  bool shown_ = false;
};

std::string describe(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
         "+" + std::to_string(r.y);
}

TEST(WindowState, MovedAndResizedMainComesBackTheSame) {
  X11 x;
  TempDir home;
  const Rect placed{300, 200, 1100, 700};
  std::pair<int, int> frame;
  {
    // Quit the way a user does, through the tray menu of a panel.
    StatusNotifierWatcher panel(TrayHost::Registered);
    ShellRun first(x, home.path());
    ASSERT_TRUE(first.shown()) << first.shell().process().stderr_text();
    ASSERT_TRUE(first.place(placed)) << describe(first.rect());
    frame = first.frame_position();
    ASSERT_TRUE(panel.wait_for_item()) << first.shell().process().stderr_text();
    ASSERT_TRUE(wait_until([&] { return panel.entry("Выход").has_value(); }));
    ASSERT_TRUE(panel.click("Выход"));
    ASSERT_EQ(first.shell().process().wait_exit(std::chrono::seconds(20)), 0);
  }
  const auto records = read_state(home.path());
  ASSERT_TRUE(records) << records.error().text << "\n" << read_file(state_file(home.path()));
  ASSERT_TRUE(records->contains("main"));
  EXPECT_TRUE(records->contains("mini-player"));
  EXPECT_FALSE(records->contains("splash"));
  const WindowRecord& main = records->at("main");
  EXPECT_EQ(main.width, 1100u);
  EXPECT_EQ(main.height, 700u);
  EXPECT_EQ(std::pair(main.x, main.y), frame);
  EXPECT_FALSE(main.maximized);

  ShellRun second(x, home.path());
  ASSERT_TRUE(second.shown()) << second.shell().process().stderr_text();
  EXPECT_TRUE(wait_until([&] { return same_rect(second.rect(), placed); }))
      << describe(second.rect());
}

TEST(WindowState, QuitWhileMaximisedComesBackMaximisedOverTheLastNormalGeometry) {
  X11 x;
  TempDir home;
  const Rect normal{250, 150, 1000, 650};
  std::pair<int, int> frame;
  {
    ShellRun first(x, home.path());
    ASSERT_TRUE(first.shown()) << first.shell().process().stderr_text();
    ASSERT_TRUE(first.place(normal)) << describe(first.rect());
    frame = first.frame_position();
    ASSERT_TRUE(first.maximize(true));
    ASSERT_EQ(first.quit(), 0);
  }
  const auto records = read_state(home.path());
  ASSERT_TRUE(records) << records.error().text;
  const WindowRecord& main = records->at("main");
  EXPECT_TRUE(main.maximized);
  EXPECT_EQ(main.width, 1000u) << "the last normal size";
  EXPECT_EQ(main.height, 650u);
  EXPECT_EQ(std::pair(main.prev_x, main.prev_y), frame) << "the last normal position";

  ShellRun second(x, home.path());
  ASSERT_TRUE(second.shown()) << second.shell().process().stderr_text();
  EXPECT_TRUE(wait_until([&] { return is_maximized(x, second.main()); }));
  ASSERT_TRUE(second.maximize(false));
  EXPECT_TRUE(wait_until([&] { return same_rect(second.rect(), normal); }))
      << describe(second.rect());
}

// The usual way out: main was put away (here with the show/hide shortcut) and the shell quits
// later. What is saved is what main had when it was last shown.
enum class Before { normal, maximized, maximized_then_restored };

void PrintTo(Before before, std::ostream* out) {
  *out << static_cast<int>(before);
}

class HiddenAtQuit : public ::testing::TestWithParam<Before> {};

TEST_P(HiddenAtQuit, KeepsTheGeometryMainHadWhenShown) {
  const Before before = GetParam();
  X11 x;
  TempDir home;
  const Rect normal{260, 170, 1040, 660};
  std::pair<int, int> frame;
  {
    ShellRun run(x, home.path());
    ASSERT_TRUE(run.shown()) << run.shell().process().stderr_text();
    ASSERT_TRUE(run.place(normal)) << describe(run.rect());
    frame = run.frame_position();
    if (before != Before::normal) {
      ASSERT_TRUE(run.maximize(true));
    }
    if (before == Before::maximized_then_restored) {
      ASSERT_TRUE(run.maximize(false));
      ASSERT_EQ(run.rect().width, normal.width);
      ASSERT_EQ(run.rect().height, normal.height);
      // Where the window manager put it back is the last normal position.
      frame = run.frame_position();
    }
    Process keys("/usr/bin/xdotool", Process::Options{{"key", "ctrl+alt+v"}, {}, {}, {}, {}});
    ASSERT_EQ(keys.wait_exit(std::chrono::seconds(10)), 0);
    ASSERT_TRUE(wait_until([&] { return !x.is_viewable(run.main()); }));
    run.shell().process().signal(SIGTERM);
    ASSERT_EQ(run.shell().process().wait_exit(std::chrono::seconds(20)), 0);
  }
  const auto records = read_state(home.path());
  ASSERT_TRUE(records) << records.error().text;
  const WindowRecord& main = records->at("main");
  const bool maximized = before == Before::maximized;
  EXPECT_EQ(main.maximized, maximized);
  EXPECT_EQ(main.width, 1040u);
  EXPECT_EQ(main.height, 660u);
  const auto position = maximized ? std::pair(main.prev_x, main.prev_y) : std::pair(main.x, main.y);
  EXPECT_EQ(position, frame) << read_file(state_file(home.path()));
}

INSTANTIATE_TEST_SUITE_P(States, HiddenAtQuit,
                         ::testing::Values(Before::normal, Before::maximized,
                                           Before::maximized_then_restored),
                         [](const auto& info) {
                           switch (info.param) {
                             case Before::normal:
                               return "normal";
                             case Before::maximized:
                               return "maximised";
                             case Before::maximized_then_restored:
                               return "restored";
                           }
                           return "unknown";
                         });

std::string main_record(int x, int y, unsigned width, unsigned height) {
  return "{\n  \"main\": {\n    \"width\": " + std::to_string(width) +
         ",\n    \"height\": " + std::to_string(height) + ",\n    \"x\": " + std::to_string(x) +
         ",\n    \"y\": " + std::to_string(y) + ",\n    \"prev_x\": " + std::to_string(x) +
         ",\n    \"prev_y\": " + std::to_string(y) +
         ",\n    \"maximized\": false,\n    \"visible\": true,\n    \"decorated\": true,\n"
         "    \"fullscreen\": false\n  }\n}";
}

TEST(WindowState, APositionOnNoMonitorIsNotAppliedButTheSizeIs) {
  X11 x;
  // Where the window manager places main by itself on this empty desktop: a first run.
  std::pair<int, int> placed_by_wm;
  {
    TempDir fresh;
    ShellRun reference(x, fresh.path());
    ASSERT_TRUE(reference.shown()) << reference.shell().process().stderr_text();
    placed_by_wm = reference.frame_position();
  }

  TempDir home;
  write_state_file(home.path(), main_record(5000, 4000, 1000, 700));
  ShellRun run(x, home.path());
  ASSERT_TRUE(run.shown()) << run.shell().process().stderr_text();
  EXPECT_TRUE(wait_until([&] {
    const Rect r = run.rect();
    return r.width == 1000 && r.height == 700;
  })) << describe(run.rect());
  // Moved to (5000, 4000) the window would be off screen, or pushed back onto it at an edge
  // by the window manager; left alone it is placed as on a first run.
  EXPECT_EQ(run.frame_position(), placed_by_wm) << describe(run.rect());
}

TEST(WindowState, ASplashRecordInTheFileIsNeitherAppliedNorWrittenBack) {
  X11 x;
  TempDir home;
  std::string text = main_record(100, 100, 1000, 700);
  text.insert(2,
              "  \"splash\": {\"width\": 600, \"height\": 500, \"x\": 10, \"y\": 10, \"prev_x\": "
              "10, \"prev_y\": 10, \"maximized\": false, \"visible\": true, \"decorated\": "
              "true, \"fullscreen\": false},\n");
  write_state_file(home.path(), text);
  ASSERT_TRUE(read_state(home.path())) << "the test's own file must be valid";

  Shell shell(Shell::Options{KEVO_E2E_SHELL, {}, {}, {}, {}, home.path()});
  auto splash = shell.wait_window(x, "splash");
  ASSERT_TRUE(splash);
  EXPECT_EQ(x.client_rect(*splash).width, 220);
  EXPECT_EQ(x.client_rect(*splash).height, 220);
  auto main = shell.wait_window(x, "main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(wait_until([&] { return x.is_viewable(*main); }, std::chrono::seconds(30)));
  x.request_close(*main);
  ASSERT_EQ(shell.process().wait_exit(std::chrono::seconds(20)), 0);
  const auto records = read_state(home.path());
  ASSERT_TRUE(records) << records.error().text;
  EXPECT_FALSE(records->contains("splash"));
  EXPECT_TRUE(records->contains("main"));
}

// Which damage the reader refuses is for its unit tests; here the shell shows that a refused file
// applies nothing and is replaced whole at the next quit.
TEST(WindowState, ACorruptFileIsIgnoredAndReplacedAtTheNextQuit) {
  X11 x;
  TempDir home;
  write_state_file(home.path(), "{\n  \"main\": {\n    \"width\": 1000,");
  {
    ShellRun run(x, home.path());
    ASSERT_TRUE(run.shown()) << run.shell().process().stderr_text();
    // Nothing of the damaged file applies: main opens at its first-run size.
    EXPECT_TRUE(wait_until([&] { return run.rect().width == 1280 && run.rect().height == 800; }))
        << describe(run.rect());
    ASSERT_EQ(run.quit(), 0);
  }
  const auto records = read_state(home.path());
  ASSERT_TRUE(records) << records.error().text << "\n" << read_file(state_file(home.path()));
  ASSERT_TRUE(records->contains("main"));
  EXPECT_EQ(records->at("main").width, 1280u);
}

// Kills the shell at random moments of its exit sequence, many times over one configuration
// folder: whatever the moment, the file is the previous one or the new one, whole.
TEST(WindowState, KilledDuringTheSaveNeverLeavesADamagedFile) {
  X11 x;
  // Only the configuration folder is shared between the rounds: the web engine's own stores in
  // the home are not what this test is about.
  TempDir config;
  const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()}};
  const std::string file = config.path() + "/" + KEVO_E2E_IDENTIFIER + "/.window-state.json";
  auto start = [&](TempDir& home, int round) {
    auto run = std::make_unique<ShellRun>(x, home.path(), env);
    EXPECT_TRUE(run->shown()) << "round " << round << ": " << run->shell().process().stderr_text();
    // A different geometry each round, so that each save has new text to write.
    EXPECT_TRUE(run->shown() &&
                run->place(Rect{100 + 20 * round, 80 + 10 * round, 1000 + 8 * round, 650}));
    return run;
  };

  // A clean exit first: the file exists, and its time tells how long the exit sequence lasts.
  std::chrono::microseconds exit_time{};
  {
    TempDir home;
    auto run = start(home, 0);
    const auto asked = std::chrono::steady_clock::now();
    run->shell().process().signal(SIGTERM);
    ASSERT_EQ(run->shell().process().wait_exit(std::chrono::seconds(20)), 0);
    exit_time = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - asked);
  }
  ASSERT_TRUE(desktop::parse_window_state(read_file(file)));

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, exit_time.count());
  constexpr int kRounds = 10;
  int unchanged = 0, replaced = 0;
  for (int round = 1; round <= kRounds; ++round) {
    TempDir home;
    auto run = start(home, round);
    if (::testing::Test::HasFailure()) return;
    const std::string before = read_file(file);
    run->shell().process().signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    run->shell().process().signal(SIGKILL);
    ASSERT_TRUE(run->shell().process().wait_exit(std::chrono::seconds(10)));

    const std::string after = read_file(file);
    const auto records = desktop::parse_window_state(after);
    ASSERT_TRUE(records) << "round " << round << ": " << records.error().text << "\n" << after;
    EXPECT_TRUE(records->contains("main"));
    (after == before ? unchanged : replaced)++;
  }
  std::printf("killed before the new file was in place: %d, after: %d (exit takes %lld us)\n",
              unchanged, replaced, static_cast<long long>(exit_time.count()));
}

// What makes a kill at any moment harmless: the file under its own name is never opened for
// writing; each new version is written beside it and renamed over it whole. (Truncating and
// rewriting it in place leaves an empty or half-written file to a kill or a full disk.)
TEST(WindowState, TheSaveRenamesANewFileOverTheOldOneAndNeverWritesItInPlace) {
  X11 x;
  TempDir home;
  write_state_file(home.path(), main_record(200, 150, 1000, 650));
  const std::string folder = std::filesystem::path(state_file(home.path())).parent_path();
  const std::string name = std::filesystem::path(state_file(home.path())).filename();

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(),
                              IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_OPEN),
            0);
  {
    ShellRun run(x, home.path());
    ASSERT_TRUE(run.shown()) << run.shell().process().stderr_text();
    ASSERT_TRUE(run.place(Rect{400, 300, 1100, 700}));
    ASSERT_EQ(run.quit(), 0);
  }
  std::vector<std::uint32_t> on_the_file;
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && name == event->name) on_the_file.push_back(event->mask);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);

  ASSERT_FALSE(on_the_file.empty()) << "the save never reached the file";
  int renamed_onto = 0;
  for (const std::uint32_t mask : on_the_file) {
    EXPECT_FALSE(mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE)) << "written in place: " << mask;
    renamed_onto += (mask & IN_MOVED_TO) ? 1 : 0;
  }
  EXPECT_EQ(renamed_onto, 1);
  const auto records = read_state(home.path());
  ASSERT_TRUE(records) << records.error().text;
  EXPECT_EQ(records->at("main").width, 1100u);
}

}  // namespace
}  // namespace kevo::e2e
