#include "controls/tray_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kevo::controls {
namespace {

struct Expected {
  std::string id;
  EntryKind kind;
  std::string label;
};

// The menu as the user sees it, top to bottom.
const std::vector<Expected> kExpectedMenu{
    {"show", EntryKind::Plain, "Показать KevoMusic"},
    {"mini_player", EntryKind::Check, "Мини-плеер"},
    {"", EntryKind::Separator, ""},
    {"play_pause", EntryKind::Plain, "Play/Pause"},
    {"next", EntryKind::Plain, "Следующий трек"},
    {"prev", EntryKind::Plain, "Предыдущий трек"},
    {"", EntryKind::Separator, ""},
    {"autostart", EntryKind::Check, "Запускать при входе в систему"},
    {"check_updates", EntryKind::Plain, "Проверить обновления"},
    {"", EntryKind::Separator, ""},
    {"quit", EntryKind::Plain, "Выход"},
};

TEST(TrayMenu, HasTheElevenEntriesInOrderWithTheirKindsAndLabels) {
  ASSERT_EQ(kTrayMenu.size(), kExpectedMenu.size());
  for (std::size_t i = 0; i < kTrayMenu.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    EXPECT_EQ(kTrayMenu[i].id, kExpectedMenu[i].id);
    EXPECT_EQ(kTrayMenu[i].kind, kExpectedMenu[i].kind);
    EXPECT_EQ(kTrayMenu[i].label, kExpectedMenu[i].label);
  }
  EXPECT_EQ(separator_count(), 3u);
}

TEST(TrayMenu, CreationOrderCoversEveryEntryWithAnIdOnce) {
  const std::vector<std::string_view> expected{"show",      "play_pause",  "next",          "prev",
                                               "autostart", "mini_player", "check_updates", "quit"};
  EXPECT_EQ(std::vector<std::string_view>(kCreationOrder.begin(), kCreationOrder.end()), expected);
  std::set<std::string_view> in_menu;
  for (const auto& entry : kTrayMenu) {
    if (entry.kind != EntryKind::Separator) {
      EXPECT_TRUE(in_menu.insert(entry.id).second) << entry.id;
    }
  }
  EXPECT_EQ(std::set<std::string_view>(kCreationOrder.begin(), kCreationOrder.end()), in_menu);
}

TEST(TrayMenu, LooksEntriesUpByIdOnly) {
  ASSERT_TRUE(menu_entry("autostart"));
  EXPECT_EQ(menu_entry("autostart")->kind, EntryKind::Check);
  EXPECT_EQ(menu_entry("quit")->label, "Выход");
  // Separators have an empty id and must never be found by one.
  EXPECT_FALSE(menu_entry(""));
  EXPECT_FALSE(menu_entry("mini-player"));
  EXPECT_FALSE(menu_entry("Выход"));
}

}  // namespace
}  // namespace kevo::controls
