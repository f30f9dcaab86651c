/*
 * Describes the three windows and holds the address rules they rely on. The shell address becomes
 * main's URL unchanged and the mini-player's with a path appended, while the splash uses a fixed
 * page. Nothing is created here: the functions only return settings, which the setup completes
 * with hooks.
 */
#include "app/windows.h"

namespace kevo::app {

std::string mini_player_address(std::string_view shell_url) {
  return std::string(shell_url) + "/desktop/mini-player";
}

host::WindowSettings splash_window() {
  host::WindowSettings s;
  s.label = kSplash;
  s.url = "splash.html";
  s.title = "KevoMusic";
  s.inner_size = {220, 220};
  s.visibility = host::Visibility::Shown;
  s.placement = host::Placement::Centred;
  s.decorated = false;
  s.resizable = false;
  s.always_on_top = true;
  s.skip_taskbar = true;
  s.background = kSplashBackground;
  return s;
}

host::WindowSettings main_window(std::string_view shell_url) {
  host::WindowSettings s;
  s.label = kMain;
  s.url = shell_url;
  s.title = "KevoMusic";
  s.inner_size = {1280, 800};
  s.min_inner_size = host::Size{960, 600};
  // Unlike the splash, main starts hidden, so a later step has to show it.
  s.visibility = host::Visibility::Hidden;
  s.init_script = std::string(kDesktopFlagScript);
  return s;
}

host::WindowSettings mini_player_window(std::string_view shell_url) {
  host::WindowSettings s;
  s.label = kMiniPlayer;
  s.url = mini_player_address(shell_url);
  // Refers to main by its label; the setup creates main before this window.
  s.share_process_with = std::string(kMain);
  s.title = "KevoMusic — мини-плеер";
  s.inner_size = {300, 110};
  s.visibility = host::Visibility::Hidden;
  s.decorated = false;
  s.resizable = false;
  s.always_on_top = true;
  s.skip_taskbar = true;
  return s;
}

bool is_absolute_web_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  const auto host_end = rest.find_first_of("/?#");
  const auto authority = rest.substr(0, host_end);
  if (authority.empty() || authority.find_first_of(" \t\r\n\\@") != std::string_view::npos) {
    return false;
  }
  // The empty case has already returned, so front() is valid; ":8080", a port without a host, is
  // refused.
  return authority.front() != ':';
}

}  // namespace kevo::app
