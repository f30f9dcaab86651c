/*
 * Checks the two lookups that X key grabs rest on: a key code's text to its keysym name and value,
 * and a modifier set to an X mask with its lock variants. Table cases feed the parameterised
 * suites, so a new key or modifier combination needs only a new row. Two plain tests walk the real
 * tables instead, so they also cover entries that have no row here.
 */
#include "controls/key_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

namespace kevo::controls {
namespace {

// Values are written out rather than taken from the X headers, so a wrong
// header token in the table shows up here.
struct KeysymCase {
  std::string code;
  std::string_view name;
  std::uint32_t value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const KeysymCase& c, std::ostream* out) {
  *out << c.code;
}

class KeysymForCode : public testing::TestWithParam<KeysymCase> {};

TEST_P(KeysymForCode, GivesTheKeysymItsKeyProduces) {
  const auto keysym = keysym_for_code(GetParam().code);
  // The assertion leaves the test on a failed lookup, so the dereferences below only run on a
  // value.
  ASSERT_TRUE(keysym.has_value()) << keysym.error().text;
  EXPECT_EQ(keysym->name, GetParam().name);
  EXPECT_EQ(keysym->value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysymForCode,
    testing::Values(KeysymCase{"KeyV", "V", 0x56}, KeysymCase{"KeyA", "A", 0x41},
                    KeysymCase{"Digit0", "0", 0x30}, KeysymCase{"F12", "F12", 0xffc9},
                    KeysymCase{"Enter", "Return", 0xff0d}, KeysymCase{"Space", "space", 0x20},
                    KeysymCase{"PageDown", "Page_Down", 0xff56},
                    KeysymCase{"Numpad5", "KP_5", 0xffb5},
                    KeysymCase{"MediaTrackNext", "XF86AudioNext", 0x1008ff17},
                    KeysymCase{"MediaTrackPrevious", "XF86AudioPrev", 0x1008ff16},
                    // The play/pause key of PC keyboards produces XF86AudioPlay.
                    KeysymCase{"MediaPlayPause", "XF86AudioPlay", 0x1008ff14},
                    KeysymCase{"MediaPlay", "XF86AudioPlay", 0x1008ff14},
                    KeysymCase{"MediaPause", "XF86AudioPause", 0x1008ff31},
                    KeysymCase{"AudioVolumeUp", "XF86AudioRaiseVolume", 0x1008ff13}),
    [](const auto& info) { return info.param.code; });

class UnknownCode : public testing::TestWithParam<std::string> {};

TEST_P(UnknownCode, FailsNamingTheCode) {
  const auto keysym = keysym_for_code(GetParam());
  ASSERT_FALSE(keysym.has_value());
  EXPECT_EQ(keysym.error().text, "Unknown scancode for key: " + GetParam());
}

// No name generator here: the empty string and the code with a trailing space are not valid test
// names, so GoogleTest numbers the cases. The lookup is exact, as "keyv" and the trailing space
// show.
INSTANTIATE_TEST_SUITE_P(Table, UnknownCode,
                         testing::Values("", "keyv", "V", "MediaPlayPause ", "Hyper", "F25"));

TEST(KeyTable, NamesEachCodeOnce) {
  std::set<std::string_view> seen;
  for (const auto& entry : key_table()) {
    // insert() reports false in its second member when the code is already in the set, which is
    // how a repeated entry shows up.
    EXPECT_TRUE(seen.insert(entry.code).second) << "duplicate code " << entry.code;
  }
}

TEST(KeyTable, HasEveryAppShortcutKey) {
  for (const auto& shortcut : app_shortcuts()) {
    EXPECT_TRUE(keysym_for_code(shortcut.code).has_value()) << shortcut.code;
  }
}

struct MaskCase {
  std::string name;
  Modifiers modifiers;
  unsigned int mask;
  // The order counts: the plain mask, then with Lock (2), with Mod2 (16), and with both (18).
  // Control and Alt give 4 | 8 = 12, hence 12, 14, 28 and 30.
  std::array<unsigned int, 4> grabs;
};

void PrintTo(const MaskCase& c, std::ostream* out) {
  *out << c.name;
}

class ModifierMasks : public testing::TestWithParam<MaskCase> {};

TEST_P(ModifierMasks, MapToXMasksAndTheFourLockVariants) {
  EXPECT_EQ(x_modifier_mask(GetParam().modifiers), GetParam().mask);
  EXPECT_EQ(grab_masks(GetParam().modifiers), GetParam().grabs);
}

// X masks: Shift 1, Lock 2, Control 4, Mod1 8, Mod2 16, Mod4 64.
INSTANTIATE_TEST_SUITE_P(
    Table, ModifierMasks,
    testing::Values(MaskCase{"None", Modifiers{}, 0, {0, 2, 16, 18}},
                    MaskCase{"Shift", Modifier::Shift, 1, {1, 3, 17, 19}},
                    MaskCase{"Control", Modifier::Control, 4, {4, 6, 20, 22}},
                    MaskCase{"Alt", Modifier::Alt, 8, {8, 10, 24, 26}},
                    MaskCase{"Super", Modifier::Super, 64, {64, 66, 80, 82}},
                    MaskCase{
                        "ControlAlt", Modifier::Control | Modifier::Alt, 12, {12, 14, 28, 30}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::controls
