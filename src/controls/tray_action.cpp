#include "controls/tray_action.h"

#include "controls/tray_menu.h"
#include "host/page_bridge.h"

namespace kevo::controls {
namespace {

// The mark follows the window's real visibility, read again each time, so a
// mark that disagrees with the window is put right by the next activation.
// A failed query counts as hidden.
void toggle_mini_player(TrayTargets& targets) {
  if (!targets.has_mini_player()) return;
  if (targets.mini_player_visible().value_or(false)) {
    targets.hide_mini_player();
    targets.mark_mini_player(false);
  } else {
    targets.show_mini_player();
    targets.mark_mini_player(true);
  }
}

// Switches the entry to the other state; a failed switch leaves the mark as
// it was.
void toggle_autostart(TrayTargets& targets) {
  const bool enable = !targets.autostart_enabled();
  if (targets.switch_autostart(enable)) targets.mark_autostart(enable);
}

}  // namespace

void activate_entry(std::string_view id, TrayTargets& targets) {
  if (id == kShowId) {
    targets.show_main();
  } else if (id == kPlayPauseId) {
    targets.call_bridge(host::bridge::kTogglePlay);
  } else if (id == kNextId) {
    targets.call_bridge(host::bridge::kNext);
  } else if (id == kPrevId) {
    targets.call_bridge(host::bridge::kPrev);
  } else if (id == kMiniPlayerId) {
    toggle_mini_player(targets);
  } else if (id == kAutostartId) {
    toggle_autostart(targets);
  } else if (id == kCheckUpdatesId) {
    targets.check_updates();
  } else if (id == kQuitId) {
    targets.quit();
  }
}

}  // namespace kevo::controls
