#include "controls/tray_rules.h"

#include <algorithm>

#include "host/page_bridge.h"

namespace kevo::controls {

std::optional<MenuEntry> menu_entry(std::string_view id) {
  if (id.empty()) return std::nullopt;
  const auto* found = std::ranges::find(kTrayMenu, id, &MenuEntry::id);
  if (found == kTrayMenu.end()) return std::nullopt;
  return *found;
}

std::size_t separator_count() {
  return static_cast<std::size_t>(
      std::ranges::count(kTrayMenu, EntryKind::Separator, &MenuEntry::kind));
}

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

std::optional<std::string> missing_tray_reason(const TrayHosts& hosts) {
  if (!hosts.indicator_library) return "no tray indicator library is installed";
  if (hosts.status_notifier_host || hosts.xembed_tray) return std::nullopt;
  return "the desktop shows no tray: no StatusNotifier host is registered on the session bus and "
         "no system tray manages the display";
}

}  // namespace kevo::controls
