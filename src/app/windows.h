#pragma once

#include <string>
#include <string_view>

#include "host/window_settings.h"

namespace kevo::app {

inline constexpr std::string_view kSplash = "splash";
inline constexpr std::string_view kMain = "main";
inline constexpr std::string_view kMiniPlayer = "mini-player";

// Set before any script of every top-level document in the main window, so
// the front end knows it runs inside the desktop shell.
inline constexpr std::string_view kDesktopFlagScript = "window.__KEVO_DESKTOP__ = true;";

// The splash page's background, oklch(0.085 0.006 75) in sRGB, which its window shows from
// its first frame.
inline constexpr host::Rgb kSplashBackground{0x03, 0x02, 0x01};

// The shell address followed directly by the mini-player path; the shell
// address has no trailing slash, so exactly one slash precedes "desktop".
[[nodiscard]] std::string mini_player_address(std::string_view shell_url);

// The three windows' settings (page-load hooks are attached by the setup).
[[nodiscard]] host::WindowSettings splash_window();
[[nodiscard]] host::WindowSettings main_window(std::string_view shell_url);
[[nodiscard]] host::WindowSettings mini_player_window(std::string_view shell_url);

// A well-formed absolute http(s) URL with a host; the setup refuses others.
[[nodiscard]] bool is_absolute_web_url(std::string_view url);

}  // namespace kevo::app
