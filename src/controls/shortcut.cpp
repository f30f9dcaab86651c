/*
 * Keeps the fixed table of shortcuts and turns a fired one back into its enum value by row
 * position.
 */
#include "controls/shortcut.h"

#include <array>
#include <cstddef>

namespace kevo::controls {

namespace {

// Row i is AppShortcut value i.
const std::array<Shortcut, 4>& shortcut_table() {
  static const std::array<Shortcut, 4> table{{
      {Modifiers{}, "MediaPlayPause"},
      {Modifiers{}, "MediaTrackNext"},
      {Modifiers{}, "MediaTrackPrevious"},
      {Modifier::Control | Modifier::Alt, "KeyV"},
  }};
  return table;
}

}  // namespace

std::span<const Shortcut> app_shortcuts() {
  return shortcut_table();
}

std::optional<AppShortcut> find_app_shortcut(const Shortcut& fired) {
  const auto& table = shortcut_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Modifiers must match exactly: Ctrl+Alt with "KeyV" equals row 3, ToggleMainWindow, while
    // "KeyV" alone matches no row.
    if (table[i] == fired) return static_cast<AppShortcut>(i);
  }
  return std::nullopt;
}

}  // namespace kevo::controls
