#include "app/windows.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <regex>
#include <stdexcept>

#include "app/startup.h"
#include "host/page_bridge.h"

namespace kevo::app {
namespace {

TEST(MiniPlayerAddress, IsTheShellAddressFollowedDirectlyByThePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://kevomusic.example", "https://kevomusic.example/desktop/mini-player"},
      {"https://kevomusic.example:8443", "https://kevomusic.example:8443/desktop/mini-player"},
      {"http://127.0.0.1:47300", "http://127.0.0.1:47300/desktop/mini-player"},
  };
  for (const auto& [shell, expected] : cases) EXPECT_EQ(mini_player_address(shell), expected);
}

// What the windows look like is read from the real windows by the
// end-to-end tests; these two relations show only in the web engine's
// processes and in the page's scripts.
TEST(WindowSpecs, TheMiniPlayerSharesMainsWebProcessAndOnlyMainGetsTheFlagScript) {
  const auto splash = splash_window();
  const auto main = main_window("https://kevomusic.example");
  const auto mini = mini_player_window("https://kevomusic.example");
  EXPECT_EQ(mini.share_process_with, main.label);
  EXPECT_FALSE(main.share_process_with);
  EXPECT_FALSE(splash.share_process_with);
  EXPECT_TRUE(main.init_script);
  EXPECT_FALSE(splash.init_script);
  EXPECT_FALSE(mini.init_script);
}

// The tests' window manager puts a new window in the middle of the free
// area by itself, and the toolkit pins a window that cannot be resized to
// one size, so neither request shows on screen: only the splash asks to be
// centred, and only main for a minimum size.
TEST(WindowSpecs, OnlyTheSplashIsCentredAndOnlyMainHasAMinimumSize) {
  const auto splash = splash_window();
  const auto main = main_window("https://kevomusic.example");
  const auto mini = mini_player_window("https://kevomusic.example");
  EXPECT_EQ(splash.placement, host::Placement::Centred);
  EXPECT_EQ(main.placement, host::Placement::WindowManager);
  EXPECT_EQ(mini.placement, host::Placement::WindowManager);
  EXPECT_TRUE(main.min_inner_size);
  EXPECT_FALSE(splash.min_inner_size);
  EXPECT_FALSE(mini.min_inner_size);
}

// An sRGB colour from CSS oklch() lightness, chroma and hue (degrees), rounded to bytes.
host::Rgb srgb_from_oklch(double lightness, double chroma, double hue) {
  const double a = chroma * std::cos(hue * std::numbers::pi / 180);
  const double b = chroma * std::sin(hue * std::numbers::pi / 180);
  const double l = std::pow(lightness + 0.3963377774 * a + 0.2158037573 * b, 3);
  const double m = std::pow(lightness - 0.1055613458 * a - 0.0638541728 * b, 3);
  const double s = std::pow(lightness - 0.0894841775 * a - 1.2914855480 * b, 3);
  auto byte = [](double linear) {
    const double encoded =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<unsigned char>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
  };
  return {byte(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          byte(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          byte(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

// The splash window is painted before its page exists; a page whose colour changed alone would
// flash from one colour to the other on every start.
TEST(WindowSpecs, TheSplashWindowIsPaintedInItsPagesBackgroundColour) {
  std::ifstream in(std::string(KEVO_FRONTEND_DIR) + "/splash.html");
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::smatch found;
  ASSERT_TRUE(std::regex_search(
      page, found,
      std::regex(
          R"(html,\s*body\s*\{[^}]*?background:\s*oklch\(([0-9.]+) ([0-9.]+) ([0-9.]+)\);)")))
      << "the page's background is an oklch() colour in its html, body rule";
  const auto background = splash_window().background;
  ASSERT_TRUE(background);
  EXPECT_EQ(*background,
            srgb_from_oklch(std::stod(found[1]), std::stod(found[2]), std::stod(found[3])));
  EXPECT_FALSE(main_window("https://kevomusic.example").background);
  EXPECT_FALSE(mini_player_window("https://kevomusic.example").background);
}

TEST(WindowSpecs, OnlyAbsoluteWebAddressesAreAccepted) {
  const std::pair<std::string, bool> cases[] = {
      {"https://kevomusic.example", true},
      {"http://127.0.0.1:1/x", true},
      {"kevomusic.example", false},
      {"https://", false},
      {"https://:443", false},
      {"ftp://kevomusic.example", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_absolute_web_url(url), ok) << url;
}

TEST(StartupContext, IsBuiltOnAThreadWithAnEightMebibyteStack) {
  auto built = build_context_on_thread([] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    host::Context context;
    context.product_name = std::to_string(size);
    return context;
  });
  ASSERT_TRUE(built);
  EXPECT_GE(std::stoul(built->product_name), kContextStackSize);
}

TEST(StartupContext, AFailureWhileBuildingIsReportedNotThrown) {
  auto built = build_context_on_thread([]() -> host::Context { throw std::runtime_error("x"); });
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "the generated application context panicked during creation");
}

TEST(BridgeScript, IsTheGuardedCallOfAFixedMethod) {
  EXPECT_EQ(host::bridge::bridge_script(host::bridge::kTogglePlay),
            "window.__kevoDesktopBridge && window.__kevoDesktopBridge.togglePlay()");
  EXPECT_EQ(host::bridge::bridge_script(host::bridge::kNext),
            "window.__kevoDesktopBridge && window.__kevoDesktopBridge.next()");
  EXPECT_EQ(host::bridge::bridge_script(host::bridge::kPrev),
            "window.__kevoDesktopBridge && window.__kevoDesktopBridge.prev()");
}

}  // namespace
}  // namespace kevo::app
