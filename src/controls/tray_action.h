#pragma once

#include <string_view>

#include "host/result.h"

namespace kevo::controls {

// What an activated menu entry asks for.
enum class TrayAction {
  None,
  ShowMain,
  ToggleMiniPlayer,
  CallBridge,
  ToggleAutostart,
  CheckUpdates,
  Quit,
};

struct TrayCommand {
  TrayAction action = TrayAction::None;
  // For CallBridge: the bridge method to call in the main window's page.
  std::string_view bridge_method;
  friend bool operator==(const TrayCommand&, const TrayCommand&) = default;
};

// The command behind a menu entry id; an unknown id asks for nothing.
[[nodiscard]] TrayCommand command_for(std::string_view id);

// The mini-player entry follows the window's real visibility: a shown
// window is hidden and the mark cleared, otherwise (also when the query
// failed) it is shown and the mark set.
enum class MiniPlayerStep { HideAndClear, ShowAndSet };
[[nodiscard]] MiniPlayerStep mini_player_step(const Result<bool>& visible);

// The autostart entry switches the launch-at-login entry to the other state.
enum class AutostartSwitch { Disable, Enable };
[[nodiscard]] AutostartSwitch autostart_switch(bool enabled);
// The mark after a switch that succeeded.
[[nodiscard]] bool autostart_mark_after(AutostartSwitch done);

// A click on the tray icon, where the desktop reports one.
enum class MouseButton { Left, Middle, Right };
enum class ButtonState { Pressed, Released };
struct IconClick {
  MouseButton button;
  ButtonState state;
};
// Only the release of the left button brings the main window forward.
[[nodiscard]] bool shows_main(IconClick click);

}  // namespace kevo::controls
