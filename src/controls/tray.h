#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace kevo::host {
class Application;
class Window;
}  // namespace kevo::host

namespace kevo::controls {

// What the tray reaches outside itself: the windows and their close
// handlers, the launch-at-login entry and the update check. main.cpp fills
// it in, so the tray links none of the parts that own them.
struct TrayLinks {
  std::string main_label;
  std::string mini_player_label;
  // Makes a window visible, then gives it the focus.
  std::function<void(host::Window&)> show_and_focus;
  // Attaches main's close handler: it hides main while `hide_allowed`
  // answers true, and otherwise ends the application.
  std::function<void(host::Window& main, host::Application&, std::function<bool()> hide_allowed)>
      hide_or_exit_on_close;
  // Attaches the mini-player's close handler: it hides the window and
  // clears the mark.
  std::function<void(host::Window& mini_player, std::function<void(bool shown)> mark)>
      hide_and_clear_mark_on_close;
  // Whether the launch-at-login entry exists; a failed query answers false.
  std::function<bool(host::Application&)> autostart_enabled;
  // Creates (true) or removes (false) the launch-at-login entry.
  std::function<Result<>(host::Application&, bool enable)> switch_autostart;
  // Starts the interactive update check as a detached background task and
  // returns at once. May be empty while no update flow is wired.
  std::function<void(host::Application&)> check_updates;
};

using TrayBuilder = std::function<Result<void>(host::Application&, host::Window& mini_player)>;

// The tray for the setup step: the menu entries in their creation order,
// the mini-player's close handler (it holds the mini-player mark), the menu,
// then the indicator with the application's icon. The main window's close
// handler is attached here too, because hiding it needs a tray to come back
// through: where the desktop shows no tray, a close ends the application.
// Without an indicator library the shell runs without a tray and says so
// once on standard error. The tray is kept alive by the application.
[[nodiscard]] TrayBuilder tray_builder(TrayLinks links);

}  // namespace kevo::controls
