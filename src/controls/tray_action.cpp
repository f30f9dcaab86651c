#include "controls/tray_action.h"

#include "controls/tray_menu.h"
#include "host/page_bridge.h"

namespace kevo::controls {

TrayCommand command_for(std::string_view id) {
  if (id == kShowId) return {TrayAction::ShowMain, {}};
  if (id == kMiniPlayerId) return {TrayAction::ToggleMiniPlayer, {}};
  if (id == kPlayPauseId) return {TrayAction::CallBridge, host::bridge::kTogglePlay};
  if (id == kNextId) return {TrayAction::CallBridge, host::bridge::kNext};
  if (id == kPrevId) return {TrayAction::CallBridge, host::bridge::kPrev};
  if (id == kAutostartId) return {TrayAction::ToggleAutostart, {}};
  if (id == kCheckUpdatesId) return {TrayAction::CheckUpdates, {}};
  if (id == kQuitId) return {TrayAction::Quit, {}};
  return {};
}

MiniPlayerStep mini_player_step(const Result<bool>& visible) {
  return visible.value_or(false) ? MiniPlayerStep::HideAndClear : MiniPlayerStep::ShowAndSet;
}

AutostartSwitch autostart_switch(bool enabled) {
  return enabled ? AutostartSwitch::Disable : AutostartSwitch::Enable;
}

bool autostart_mark_after(AutostartSwitch done) {
  return done == AutostartSwitch::Enable;
}

bool shows_main(IconClick click) {
  return click.button == MouseButton::Left && click.state == ButtonState::Released;
}

}  // namespace kevo::controls
