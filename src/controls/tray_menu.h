#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kevo::controls {

// The ids the menu-event handler dispatches on.
inline constexpr std::string_view kShowId = "show";
inline constexpr std::string_view kMiniPlayerId = "mini_player";
inline constexpr std::string_view kPlayPauseId = "play_pause";
inline constexpr std::string_view kNextId = "next";
inline constexpr std::string_view kPrevId = "prev";
inline constexpr std::string_view kAutostartId = "autostart";
inline constexpr std::string_view kCheckUpdatesId = "check_updates";
inline constexpr std::string_view kQuitId = "quit";

enum class EntryKind { Plain, Check, Separator };

// One tray menu entry. Separators have no id and no label. Every entry is
// enabled and has no accelerator.
struct MenuEntry {
  std::string_view id;
  EntryKind kind;
  std::string_view label;
};

// The tray menu, top to bottom. The texts are the user-visible labels;
// "Play/Pause" stays in English in the Russian menu.
inline constexpr std::array<MenuEntry, 11> kTrayMenu{{
    {kShowId, EntryKind::Plain, "Показать KevoMusic"},
    {kMiniPlayerId, EntryKind::Check, "Мини-плеер"},
    {{}, EntryKind::Separator, {}},
    {kPlayPauseId, EntryKind::Plain, "Play/Pause"},
    {kNextId, EntryKind::Plain, "Следующий трек"},
    {kPrevId, EntryKind::Plain, "Предыдущий трек"},
    {{}, EntryKind::Separator, {}},
    {kAutostartId, EntryKind::Check, "Запускать при входе в систему"},
    {kCheckUpdatesId, EntryKind::Plain, "Проверить обновления"},
    {{}, EntryKind::Separator, {}},
    {kQuitId, EntryKind::Plain, "Выход"},
}};

// The order the entries with an id are created in; it differs from the
// menu order. The mini-player's close handler, which holds the mini-player
// mark, is attached right after that entry exists, before `check_updates`.
inline constexpr std::array<std::string_view, 8> kCreationOrder{
    kShowId, kPlayPauseId, kNextId, kPrevId, kAutostartId, kMiniPlayerId, kCheckUpdatesId, kQuitId,
};

// The entry with `id`, if the menu has one.
[[nodiscard]] std::optional<MenuEntry> menu_entry(std::string_view id);

[[nodiscard]] std::size_t separator_count();

}  // namespace kevo::controls
