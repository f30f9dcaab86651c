#pragma once

#include <string_view>

#include "host/result.h"

namespace kevo::controls {

// What the menu's entries act on: the main window (it exists whenever an
// entry is handled), the mini-player, the two check marks and the shell's
// services. The tray's handler gives it over the real windows; nothing here
// needs a display.
class TrayTargets {
 public:
  virtual ~TrayTargets() = default;

  // Makes main visible, then gives it the focus.
  virtual void show_main() = 0;
  // A bridge call in main's page.
  virtual void call_bridge(std::string_view method) = 0;

  [[nodiscard]] virtual bool has_mini_player() = 0;
  [[nodiscard]] virtual Result<bool> mini_player_visible() = 0;
  // Shown without the focus: the player stays out of the user's typing.
  virtual void show_mini_player() = 0;
  virtual void hide_mini_player() = 0;
  virtual void mark_mini_player(bool shown) = 0;

  // Whether the launch-at-login entry exists; a failed query answers false.
  [[nodiscard]] virtual bool autostart_enabled() = 0;
  [[nodiscard]] virtual Result<> switch_autostart(bool enable) = 0;
  virtual void mark_autostart(bool enabled) = 0;

  // Starts the interactive update check in the background; returns at once.
  virtual void check_updates() = 0;
  // Asks the application to exit with status 0.
  virtual void quit() = 0;
};

// Carries out the activation of the menu entry `id`. An unknown id does
// nothing; failures of window operations are the targets' to drop.
void activate_entry(std::string_view id, TrayTargets& targets);

}  // namespace kevo::controls
