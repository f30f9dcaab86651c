// The real shell binary under Xvfb and openbox: splash, hand-over to the
// front end, the desktop flag, the mini-player address, close-to-hide and the
// fatal starts without a display and without a usable web module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness/black_hole.h"
#include "harness/fixture_server.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"
#include "tray_watcher/status_notifier_watcher.h"

#include <X11/Xutil.h>

namespace kevo::e2e {
namespace {

constexpr int kFrontendPort = KEVO_E2E_FRONTEND_PORT;

Shell start_shell() {
  return Shell(Shell::Options{KEVO_E2E_SHELL, {}, {}, {}, {}, {}});
}

std::string fixture(const std::string& name) {
  return std::string(KEVO_E2E_FIXTURES) + "/" + name;
}

bool near(Rgb a, Rgb b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

TEST(Windows, SplashShowsAtOnceAndHandsOverWhenTheFrontendFailsToLoad) {
  BlackHole frontend(kFrontendPort);  // the load never finishes until closed
  X11 x;
  Shell shell = start_shell();

  auto splash = shell.wait_window(x, "splash");
  ASSERT_TRUE(splash) << shell.process().stderr_text();
  ASSERT_TRUE(wait_until([&] { return x.is_viewable(*splash); }));
  EXPECT_TRUE(x.has_state(*splash, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(x.has_state(*splash, "_NET_WM_STATE_SKIP_TASKBAR"));
  const auto frame = x.frame_extents(*splash);
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame, (std::vector<long>{0, 0, 0, 0})) << "the splash has no decorations";
  const Rect rect = x.client_rect(*splash);
  const Rect screen = x.screen();
  EXPECT_EQ(rect.width, 220);
  EXPECT_EQ(rect.height, 220);
  EXPECT_NEAR(rect.x + rect.width / 2, screen.width / 2, 1);
  EXPECT_NEAR(rect.y + rect.height / 2, screen.height / 2, 1);
  EXPECT_EQ(x.title(*splash), "KevoMusic");
  EXPECT_FALSE(x.resizable(*splash));

  // The built-in page paints the whole window in its near-black background.
  const Rgb background{KEVO_SPLASH_BACKGROUND};
  EXPECT_TRUE(wait_until([&] { return near(x.pixel(rect.x + 4, rect.y + 4), background); }))
      << "corner pixel " << x.pixel(rect.x + 4, rect.y + 4).r << ","
      << x.pixel(rect.x + 4, rect.y + 4).g << "," << x.pixel(rect.x + 4, rect.y + 4).b;
  if (const char* dir = std::getenv("KEVO_E2E_SCREENSHOTS")) {
    (void)x.screenshot(std::string(dir) + "/splash.png", rect);
  }

  // While the front end has not loaded, main stays hidden.
  auto main = x.find(shell.pid(), "main");
  EXPECT_FALSE(main && x.is_viewable(*main));

  // The load fails: main comes forward with the shell's offline page, and
  // the splash window goes away.
  frontend.close();
  main = shell.wait_window(x, "main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(wait_until([&] { return x.is_viewable(*main); }));
  EXPECT_TRUE(wait_until([&] { return x.active_window() == main; }));
  EXPECT_TRUE(wait_until([&] { return !x.find(shell.pid(), "splash"); }));
  EXPECT_TRUE(shell.process().running());
}

TEST(Windows, MainShowsTheFrontendWithTheDesktopFlagAtFirstRunSize) {
  FixtureServer frontend(kFrontendPort, fixture("basic"));
  X11 x;
  Shell shell = start_shell();

  EXPECT_TRUE(frontend.wait_for("flag:/:true"));
  EXPECT_TRUE(frontend.wait_for("frame-flag:undefined")) << "no flag in embedded frames";
  EXPECT_TRUE(frontend.wait_for("mini:/desktop/mini-player:undefined"))
      << "the mini-player loads <shell>/desktop/mini-player and gets no flag";

  auto main = shell.wait_window(x, "main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(wait_until([&] { return x.is_viewable(*main); }));
  EXPECT_TRUE(wait_until([&] { return x.active_window() == main; }));
  EXPECT_TRUE(wait_until([&] { return !x.find(shell.pid(), "splash"); }));
  EXPECT_FALSE(x.has_state(*main, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(x.has_state(*main, "_NET_WM_STATE_ABOVE"));
  EXPECT_NE(x.frame_extents(*main), (std::vector<long>{0, 0, 0, 0})) << "main is decorated";
  EXPECT_TRUE(x.resizable(*main));
  EXPECT_EQ(x.title(*main), "KevoMusic");
  const Rect rect = x.client_rect(*main);
  EXPECT_EQ(rect.width, 1280);
  EXPECT_EQ(rect.height, 800);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x.display(), *main, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 960);
  EXPECT_EQ(hints.min_height, 600);
  for (const auto& line : frontend.reports()) EXPECT_FALSE(line.starts_with("error:")) << line;
}

TEST(Windows, EveryTopLevelDocumentSeesTheFlagAfterNavigationAndReload) {
  FixtureServer frontend(kFrontendPort, fixture("navigate"));
  Shell shell = start_shell();
  EXPECT_TRUE(frontend.wait_for("flag:/:true"));
  EXPECT_TRUE(frontend.wait_for("flag:/page2.html:1:true")) << "after a navigation";
  EXPECT_TRUE(frontend.wait_for("flag:/page2.html:2:true")) << "after a reload";
}

TEST(Windows, ClosingMainHidesItAndThePageLivesOn) {
  // Hiding assumes a tray to come back through: a panel hosts the icon.
  StatusNotifierWatcher panel(TrayHost::Registered);
  FixtureServer frontend(kFrontendPort, fixture("basic"));
  X11 x;
  Shell shell = start_shell();
  auto main = shell.wait_window(x, "main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(wait_until([&] { return x.is_viewable(*main); }));

  x.request_close(*main);
  EXPECT_TRUE(wait_until([&] { return !x.is_viewable(*main); }));
  ASSERT_TRUE(x.find(shell.pid(), "main")) << "hidden, not destroyed";
  const auto ticks = frontend.reports().size();
  EXPECT_TRUE(wait_until([&] { return frontend.reports().size() > ticks + 2; }))
      << "the hidden page keeps running";
  EXPECT_TRUE(shell.process().running());
}

TEST(Windows, WithoutADisplayStartupFailsWithStatus101) {
  Shell shell(Shell::Options{KEVO_E2E_SHELL, {}, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, {}, {}});
  auto status = shell.process().wait_exit(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 101);
  EXPECT_NE(shell.process().stderr_text().find("Failed to initialize gtk backend!"),
            std::string::npos)
      << shell.process().stderr_text();
}

// The shell loads WebKit from its module beside it once the splash is up. A
// copy of the shell whose module is missing or broken ends with the fatal
// status and one line that says why, never with a crash.
struct BrokenModule {
  const char* name;
  // What lies beside the copy as kevo-web.so: nothing, or a copy of this file.
  std::optional<std::string> module;
  const char* reason;
};

void PrintTo(const BrokenModule& broken, std::ostream* out) {
  *out << broken.name;
}

class WithoutAUsableWebModule : public testing::TestWithParam<BrokenModule> {};

TEST_P(WithoutAUsableWebModule, StartupFailsWithStatus101AndSaysWhy) {
  const BrokenModule& broken = GetParam();
  TempDir directory;
  const std::filesystem::path copy = std::filesystem::path(directory.path()) / "kevo-desktop";
  std::filesystem::copy_file(KEVO_E2E_SHELL, copy);
  if (broken.module) std::filesystem::copy_file(*broken.module, copy.parent_path() / "kevo-web.so");
  Shell shell(Shell::Options{copy.string(), {}, {}, {}, {}, {}});
  auto status = shell.process().wait_exit(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 101);
  const std::string err = shell.process().stderr_text();
  const std::string line = "KevoMusic: cannot load the web engine: ";
  const auto at = err.find(line);
  ASSERT_NE(at, std::string::npos) << err;
  const std::string said = err.substr(at, err.find('\n', at) - at);
  EXPECT_NE(said.find(broken.reason), std::string::npos) << said;
  EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said once: " << err;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WithoutAUsableWebModule,
    testing::Values(BrokenModule{"Missing", std::nullopt, "no kevo-web.so in "},
                    BrokenModule{"NotALibrary",
                                 std::string(KEVO_E2E_FIXTURES) + "/basic/index.html",
                                 "kevo-web.so: "},
                    BrokenModule{"WithoutTheEntry", std::string(KEVO_E2E_PLAIN_LIBRARY),
                                 "kevo-web.so has no kevo_web_layer"}),
    [](const testing::TestParamInfo<BrokenModule>& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::e2e
