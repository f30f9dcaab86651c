/*
 * Answers lookups and counts from the constant menu table.
 */
#include "controls/tray_menu.h"

#include <algorithm>

namespace kevo::controls {

std::optional<MenuEntry> menu_entry(std::string_view id) {
  // Separators have empty ids, so an empty argument would otherwise match the first of them.
  if (id.empty()) return std::nullopt;
  const auto* found = std::ranges::find(kTrayMenu, id, &MenuEntry::id);
  if (found == kTrayMenu.end()) return std::nullopt;
  return *found;
}

std::size_t separator_count() {
  return static_cast<std::size_t>(
      std::ranges::count(kTrayMenu, EntryKind::Separator, &MenuEntry::kind));
}

}  // namespace kevo::controls
