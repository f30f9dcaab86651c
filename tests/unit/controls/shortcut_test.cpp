/*
 * Checks how a fired shortcut is mapped to the application's action. Each row holds a shortcut and
 * the action expected for it, and the lookup has to agree on both the modifier set and the key
 * code. Rows that differ from a known shortcut in just one of the two must find nothing.
 */
#include "controls/shortcut.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kevo::controls {
namespace {

struct FindCase {
  std::string name;
  Shortcut fired;
  // Empty means that the lookup must find no action, so one equality check covers both hits and
  // misses.
  std::optional<AppShortcut> expected;
};

// Puts the row's name in failure messages in place of a byte dump.
void PrintTo(const FindCase& c, std::ostream* out) {
  *out << c.name;
}

class FindAppShortcut : public testing::TestWithParam<FindCase> {};

TEST_P(FindAppShortcut, ComparesModifiersAndKey) {
  EXPECT_EQ(find_app_shortcut(GetParam().fired), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindAppShortcut,
    testing::Values(
        FindCase{"PlayPause", {Modifiers{}, "MediaPlayPause"}, AppShortcut::PlayPause},
        FindCase{"NextTrack", {Modifiers{}, "MediaTrackNext"}, AppShortcut::NextTrack},
        FindCase{"PreviousTrack", {Modifiers{}, "MediaTrackPrevious"}, AppShortcut::PreviousTrack},
        FindCase{"ControlAltV",
                 {Modifier::Control | Modifier::Alt, "KeyV"},
                 AppShortcut::ToggleMainWindow},
        // Modifier sets are compared whole, not as "at least these".
        FindCase{"PlainV", {Modifiers{}, "KeyV"}, std::nullopt},
        FindCase{"ControlV", {Modifier::Control, "KeyV"}, std::nullopt},
        FindCase{"ControlAltShiftV",
                 {Modifier::Control | Modifier::Alt | Modifier::Shift, "KeyV"},
                 std::nullopt},
        FindCase{"ShiftNextTrack", {Modifier::Shift, "MediaTrackNext"}, std::nullopt},
        FindCase{"MediaPlayIsNotPlayPause", {Modifiers{}, "MediaPlay"}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::controls
