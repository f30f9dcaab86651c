#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// The tray's plain rules, apart from the toolkit: its menu, what each entry
// does, and whether the desktop can show the tray at all.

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

// What the desktop offers for showing the tray icon right now.
struct TrayHosts {
  // An indicator library could be loaded.
  bool indicator_library = false;
  // A StatusNotifierWatcher on the session bus reports a registered host.
  bool status_notifier_host = false;
  // An XEmbed tray manager owns the display's `_NET_SYSTEM_TRAY_S<screen>`,
  // where the indicator falls back to an XEmbed icon.
  bool xembed_tray = false;
};

// Why no tray icon can be shown, or nothing when one can. Hiding the main
// window on close assumes a tray to come back through; without one the
// close ends the application instead, and this is the reason given.
[[nodiscard]] std::optional<std::string> missing_tray_reason(const TrayHosts& hosts);

}  // namespace kevo::controls
