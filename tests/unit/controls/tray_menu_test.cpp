#include "controls/tray_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kevo::controls {
namespace {

// The labels, kinds and order of the entries are read from the real menu
// over dbusmenu by the end-to-end tray tests.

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
