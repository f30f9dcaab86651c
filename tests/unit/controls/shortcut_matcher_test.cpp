/*
 * Feeds scripted key presses and releases to the matcher and compares the complete list of
 * shortcut events it reports. Each case registers its shortcuts under keycodes first, then plays
 * its key events in order against one matcher, so what an earlier event left held affects the
 * later ones. No X server is involved: keycodes and modifier state are plain numbers. The expected
 * list is compared whole, so a missing, additional or reordered event fails the case.
 */
#include "controls/shortcut_matcher.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kevo::controls {

// Readable failure output for the event lists.
void PrintTo(const ShortcutEvent& event, std::ostream* out) {
  *out << (event.state == ShortcutState::Pressed ? "pressed " : "released ")
       << (event.shortcut.modifiers.empty() ? "" : "<mods>+") << event.shortcut.code;
}

namespace {

// X modifier bits as the server puts them into an event's state.
constexpr unsigned int kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod4 = 64;

// Keycodes as a common PC mapping has them; only equality matters here.
constexpr unsigned int kV = 55, kNext = 171, kPrev = 173;

const Shortcut kNextTrack{Modifiers{}, "MediaTrackNext"};
const Shortcut kPrevTrack{Modifiers{}, "MediaTrackPrevious"};
// In an event's state this set is kControl | kMod1, that is 4 | 8 = 12.
const Shortcut kControlAltV{Modifier::Control | Modifier::Alt, "KeyV"};
// Shares its key with the two other V shortcuts, so cases that register them on one keycode can
// tell them apart only by modifiers.
const Shortcut kPlainV{Modifiers{}, "KeyV"};
const Shortcut kSuperV{Modifier::Super, "KeyV"};

// The state defaults to 0, meaning no modifier and no lock is on.
KeyEvent press(unsigned int keycode, unsigned int state = 0) {
  return {keycode, state, KeyAction::Press};
}
KeyEvent release(unsigned int keycode, unsigned int state = 0) {
  return {keycode, state, KeyAction::Release};
}
ShortcutEvent pressed(const Shortcut& shortcut) {
  return {shortcut, ShortcutState::Pressed};
}
// Carries the shortcut as registered, not the modifiers held at the time of the release, which may
// already be gone.
ShortcutEvent released(const Shortcut& shortcut) {
  return {shortcut, ShortcutState::Released};
}

struct MatcherCase {
  std::string name;
  // Pairs of shortcut and keycode, added in this order. The order is visible in the results: when
  // one release ends several held shortcuts, they are reported in registration order.
  std::vector<std::pair<Shortcut, unsigned int>> registrations;
  // Played one after the other without a reset, so a press stays held until a release of the same
  // keycode.
  std::vector<KeyEvent> events;
  std::vector<ShortcutEvent> expected;
};

void PrintTo(const MatcherCase& c, std::ostream* out) {
  *out << c.name;
}

class ShortcutMatcherSequence : public testing::TestWithParam<MatcherCase> {};

TEST_P(ShortcutMatcherSequence, ReportsTheExpectedEvents) {
  // A new matcher for each case keeps held keys from leaking from one case into the next.
  ShortcutMatcher matcher;
  for (const auto& [shortcut, keycode] : GetParam().registrations) matcher.add(shortcut, keycode);
  std::vector<ShortcutEvent> reported;
  for (const KeyEvent& event : GetParam().events) {
    // One key event can yield no, one or several shortcut events; they are appended in the order
    // the matcher gives them.
    for (ShortcutEvent& e : matcher.feed(event)) reported.push_back(std::move(e));
  }
  EXPECT_EQ(reported, GetParam().expected);
}

// Copies the shortcuts defined above, which is sound because objects in one source file are
// initialised in the order of their definitions. It has to stay below them.
const std::vector<std::pair<Shortcut, unsigned int>> kMediaKeys{{kNextTrack, kNext},
                                                                {kPrevTrack, kPrev}};

// Lock (2) and Mod2 (16) are ignored and the rest of the state must be equal: 4 | 8 | 2 | 16 = 30
// less 18 leaves 12, which matches Ctrl+Alt, while 4, 13 and 0 do not. On a release only the
// keycode counts. In TwoShortcutsOnOneKeycodeMatchByMask the first press has state 12 and reports
// Ctrl+Alt+V, the repeat is silent, the release ends it, and the last press with state 0 reports
// plain V.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutMatcherSequence,
    testing::Values(
        MatcherCase{"PressThenRelease",
                    kMediaKeys,
                    {press(kNext), release(kNext)},
                    {pressed(kNextTrack), released(kNextTrack)}},
        // Holding the key: auto-repeat sends presses without releases in between.
        MatcherCase{"HeldKeyIsReportedOnce",
                    kMediaKeys,
                    {press(kNext), press(kNext), press(kNext), press(kNext), release(kNext)},
                    {pressed(kNextTrack), released(kNextTrack)}},
        MatcherCase{"PressAfterReleaseIsReportedAgain",
                    kMediaKeys,
                    {press(kNext), release(kNext), press(kNext)},
                    {pressed(kNextTrack), released(kNextTrack), pressed(kNextTrack)}},
        MatcherCase{"ReleaseWithoutPressReportsNothing", kMediaKeys, {release(kNext)}, {}},
        MatcherCase{"UnregisteredKeycodeReportsNothing", kMediaKeys, {press(kV), release(kV)}, {}},
        MatcherCase{"ShiftHeldDoesNotMatch",
                    kMediaKeys,
                    {press(kNext, kShift), release(kNext, kShift)},
                    {}},
        MatcherCase{"CapsLockStillMatches",
                    kMediaKeys,
                    {press(kNext, kLock), release(kNext, kLock)},
                    {pressed(kNextTrack), released(kNextTrack)}},
        MatcherCase{
            "NumLockStillMatches", kMediaKeys, {press(kNext, kMod2)}, {pressed(kNextTrack)}},
        MatcherCase{"BothLocksStillMatch",
                    kMediaKeys,
                    {press(kNext, kLock | kMod2)},
                    {pressed(kNextTrack)}},
        MatcherCase{
            "KeysAreTrackedApart",
            kMediaKeys,
            {press(kNext), press(kPrev), release(kNext), press(kPrev), release(kPrev)},
            {pressed(kNextTrack), pressed(kPrevTrack), released(kNextTrack), released(kPrevTrack)}},
        MatcherCase{"ControlAltMatchesExactly",
                    {{kControlAltV, kV}},
                    {press(kV, kControl | kMod1)},
                    {pressed(kControlAltV)}},
        MatcherCase{"ControlAltWithLocksMatches",
                    {{kControlAltV, kV}},
                    {press(kV, kControl | kMod1 | kLock | kMod2)},
                    {pressed(kControlAltV)}},
        MatcherCase{"MissingOrExtraModifierDoesNotMatch",
                    {{kControlAltV, kV}},
                    {press(kV, kControl), release(kV, kControl),
                     press(kV, kControl | kMod1 | kShift), release(kV), press(kV), release(kV)},
                    {}},
        // The modifiers come up before the key: the release still ends the press.
        MatcherCase{"ReleaseWithOtherModifiersReportsReleased",
                    {{kControlAltV, kV}},
                    {press(kV, kControl | kMod1), release(kV, 0), press(kV, kControl | kMod1)},
                    {pressed(kControlAltV), released(kControlAltV), pressed(kControlAltV)}},
        MatcherCase{"SuperIsMod4",
                    {{kSuperV, kV}},
                    {press(kV, kMod1), press(kV, kMod4)},
                    {pressed(kSuperV)}},
        MatcherCase{
            "TwoShortcutsOnOneKeycodeMatchByMask",
            {{kPlainV, kV}, {kControlAltV, kV}},
            {press(kV, kControl | kMod1), press(kV, kControl | kMod1), release(kV), press(kV)},
            {pressed(kControlAltV), released(kControlAltV), pressed(kPlainV)}},
        // After letting go of Ctrl+Alt while V repeats, the plain V is a new
        // press; the one release then ends both, in registration order.
        MatcherCase{
            "OneReleaseEndsEveryHeldMatchOfTheKeycode",
            {{kPlainV, kV}, {kControlAltV, kV}},
            {press(kV, kControl | kMod1), press(kV), release(kV)},
            {pressed(kControlAltV), pressed(kPlainV), released(kPlainV), released(kControlAltV)}},
        MatcherCase{"AddingTheSameShortcutTwiceReportsOnce",
                    {{kNextTrack, kNext}, {kNextTrack, kNext}},
                    {press(kNext), release(kNext)},
                    {pressed(kNextTrack), released(kNextTrack)}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::controls
