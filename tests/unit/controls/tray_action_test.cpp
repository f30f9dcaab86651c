#include "controls/tray_action.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kevo::controls {
namespace {

struct CommandCase {
  std::string name;
  std::string id;
  TrayCommand expected;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandFor : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandFor, MapsTheEntryIdToItsCommand) {
  EXPECT_EQ(command_for(GetParam().id), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandFor,
    testing::Values(CommandCase{"Show", "show", {TrayAction::ShowMain, {}}},
                    CommandCase{"MiniPlayer", "mini_player", {TrayAction::ToggleMiniPlayer, {}}},
                    CommandCase{"PlayPause", "play_pause", {TrayAction::CallBridge, "togglePlay"}},
                    CommandCase{"Next", "next", {TrayAction::CallBridge, "next"}},
                    CommandCase{"Prev", "prev", {TrayAction::CallBridge, "prev"}},
                    CommandCase{"Autostart", "autostart", {TrayAction::ToggleAutostart, {}}},
                    CommandCase{"CheckUpdates", "check_updates", {TrayAction::CheckUpdates, {}}},
                    CommandCase{"Quit", "quit", {TrayAction::Quit, {}}},
                    // Ids are matched exactly: other spellings ask for nothing.
                    CommandCase{"Empty", "", {}}, CommandCase{"KebabCase", "mini-player", {}},
                    CommandCase{"UpperCase", "Quit", {}},
                    CommandCase{"BridgeMethodName", "togglePlay", {}},
                    CommandCase{"TrailingSpace", "next ", {}}),
    [](const auto& info) { return info.param.name; });

struct MiniPlayerCase {
  std::string name;
  Result<bool> visible;
  MiniPlayerStep expected;
};

void PrintTo(const MiniPlayerCase& c, std::ostream* out) {
  *out << c.name;
}

class MiniPlayer : public testing::TestWithParam<MiniPlayerCase> {};

TEST_P(MiniPlayer, FollowsTheWindowsRealVisibility) {
  EXPECT_EQ(mini_player_step(GetParam().visible), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MiniPlayer,
    testing::Values(MiniPlayerCase{"Shown", true, MiniPlayerStep::HideAndClear},
                    MiniPlayerCase{"Hidden", false, MiniPlayerStep::ShowAndSet},
                    // A failed visibility query counts as not visible.
                    MiniPlayerCase{"QueryFailed", fail("the loop is gone"),
                                   MiniPlayerStep::ShowAndSet}),
    [](const auto& info) { return info.param.name; });

TEST(Autostart, SwitchesToTheOtherStateAndTheMarkFollowsTheNewState) {
  EXPECT_EQ(autostart_switch(true), AutostartSwitch::Disable);
  EXPECT_EQ(autostart_switch(false), AutostartSwitch::Enable);
  EXPECT_FALSE(autostart_mark_after(AutostartSwitch::Disable));
  EXPECT_TRUE(autostart_mark_after(AutostartSwitch::Enable));
}

TEST(IconClick, OnlyTheLeftButtonsReleaseShowsMain) {
  for (auto button : {MouseButton::Left, MouseButton::Middle, MouseButton::Right}) {
    for (auto state : {ButtonState::Pressed, ButtonState::Released}) {
      const bool expected = button == MouseButton::Left && state == ButtonState::Released;
      EXPECT_EQ(shows_main({button, state}), expected)
          << "button " << static_cast<int>(button) << " state " << static_cast<int>(state);
    }
  }
}

}  // namespace
}  // namespace kevo::controls
