/*
 * Checks the rules that turn a window into a record and a record back into window changes, apart
 * from the cache and the file. Restoring is judged by the fake window's `log`, which gives the
 * changes in order; updates and events are judged by the record they leave. One rule runs through
 * many cases: while a window is maximised or minimised, its last normal geometry must survive.
 * Failures are set up by naming a query or operation in the fake's `failing` list.
 */
#include "desktop/window_state_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_state_window.h"

namespace kevo::desktop {
namespace {

using ::testing::ElementsAre;
using testing::FakeStateWindow;
using ::testing::IsEmpty;

// Visible, decorated and fullscreen are left out, so tests with these flags can also show that
// those three fields are not touched.
constexpr StateFlags build_flags{StateFlag::size, StateFlag::position, StateFlag::maximized};
// Includes visible, decorated and fullscreen, which the tests using it expect to be taken or
// applied as well.
constexpr StateFlags all_flags{0x3f};

struct IntersectionCase {
  const char* name;
  WindowRecord rectangle;  // x, y, width, height
  bool intersects;
};

// The arguments put the position first, while WindowRecord puts the size first. Naming the members
// keeps the two from being swapped.
WindowRecord rectangle(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  return WindowRecord{.width = width, .height = height, .x = x, .y = y};
}

class WindowStateMonitorIntersection : public ::testing::TestWithParam<IntersectionCase> {};

// The monitor spans x 100..1099 and y 50..849 (left + width and top + height are outside).
TEST_P(WindowStateMonitorIntersection, ByAnyCorner) {
  // The first pair is the position and the second the size, so x ends before 100 + 1000 = 1100 and
  // y before 50 + 800 = 850.
  const Monitor monitor{{100, 50}, {1000, 800}};
  EXPECT_EQ(intersects(GetParam().rectangle, monitor), GetParam().intersects);
}

// The far corner is taken as x + width and y + height, with no 1 subtracted. So the rectangle at
// (0, 0) of 100x50 has its corner at (100, 50), the monitor's first pixel, and counts, while a
// width of 99 ends at 99 and does not. The 2000x2000 case has corners at 0 and 2000 on both axes,
// all outside. The last case adds 2147483647 and 4294967295 to 6442450942, which needs 64-bit
// arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, WindowStateMonitorIntersection,
    ::testing::Values(
        IntersectionCase{"inside", rectangle(200, 100, 300, 200), true},
        IntersectionCase{"top_left_corner_only", rectangle(1000, 800, 500, 500), true},
        IntersectionCase{"top_right_corner_only", rectangle(-300, 800, 500, 500), true},
        IntersectionCase{"bottom_left_corner_only", rectangle(1000, -300, 500, 500), true},
        IntersectionCase{"bottom_right_corner_only", rectangle(-300, -300, 500, 500), true},
        IntersectionCase{"corner_on_first_pixel", rectangle(0, 0, 100, 50), true},
        IntersectionCase{"corner_on_last_pixel", rectangle(1099, 849, 10, 10), true},
        IntersectionCase{"left_edge_past_the_right_end", rectangle(1100, 100, 10, 10), false},
        IntersectionCase{"top_edge_past_the_bottom_end", rectangle(200, 850, 10, 10), false},
        IntersectionCase{"right_edge_short_of_the_left", rectangle(0, 100, 99, 10), false},
        IntersectionCase{"far_away", rectangle(5000, 5000, 800, 600), false},
        // Only corners count: a window larger than the monitor on every side does not.
        IntersectionCase{"covering_the_whole_monitor", rectangle(0, 0, 2000, 2000), false},
        // The sums leave the 32-bit range and must not wrap around into the monitor.
        IntersectionCase{"sums_beyond_32_bits",
                         rectangle(2147483647, 2147483647, 4294967295u, 4294967295u), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStateMonitorContains, IsHalfOpenAndWorksLeftOfTheOrigin) {
  // Spans x from -1280 to -1 and y from -100 to 923. The points 0 and 924 are the first ones
  // outside, as -1280 + 1280 = 0 and -100 + 1024 = 924.
  const Monitor left_of_primary{{-1280, -100}, {1280, 1024}};
  EXPECT_TRUE(monitor_contains(left_of_primary, -1280, -100));
  EXPECT_TRUE(monitor_contains(left_of_primary, -1, 923));
  EXPECT_FALSE(monitor_contains(left_of_primary, 0, 0));
  EXPECT_FALSE(monitor_contains(left_of_primary, -1281, 0));
  EXPECT_FALSE(monitor_contains(left_of_primary, -10, 924));
}

// `operations` is the complete log in order, so a change too many fails a case just as a missing
// one does.
struct RestoreCase {
  const char* name;
  WindowRecord record;
  StateFlags flags;
  std::vector<Monitor> monitors;
  std::vector<std::string> operations;
};

class WindowStateApplyRecord : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(WindowStateApplyRecord, AppliesInOrder) {
  FakeStateWindow window;
  window.attached = GetParam().monitors;
  // This asks only whether applying succeeded. The answer about showing the window has its own
  // test below.
  ASSERT_TRUE(apply_record(window, GetParam().record, GetParam().flags));
  EXPECT_EQ(window.log, GetParam().operations);
}

const std::vector<Monitor> one_monitor{{{0, 0}, {1920, 1080}}};
// The second monitor begins at x = 1920, where the first one ends, so the two share no pixel.
const std::vector<Monitor> two_monitors{{{0, 0}, {1920, 1080}}, {{1920, 0}, {1920, 1080}}};
const WindowRecord normal{
    .width = 800, .height = 600, .x = 300, .y = 200, .prev_x = 10, .prev_y = 20};
// The two positions differ, so the logged move tells which one was used: (300, 200) is the normal
// place and (0, 0) the maximised corner.
const WindowRecord maximized{
    .width = 800, .height = 600, .x = 0, .y = 0, .prev_x = 300, .prev_y = 200, .maximized = true};
// Lies outside both monitors above, so its position must not be applied.
const WindowRecord off_screen{.width = 800, .height = 600, .x = 5000, .y = 5000};

// A maximised record is placed by prev_x, prev_y: the every-flag case moves to (1, 2), not (300,
// 200). Its log also fixes the order: decorations, move, size, maximise, full screen. The spanning
// case runs from x = 1500 to 2300 and has corners on both monitors, yet it may move only once. A
// zero width drops the whole size even though the height is 600, while the move still happens.
// Without its flag a step is left out, so a maximised record with only the size flag is just
// resized.
INSTANTIATE_TEST_SUITE_P(
    Records, WindowStateApplyRecord,
    ::testing::Values(
        RestoreCase{"normal", normal, build_flags, one_monitor, {"move 300,200", "size 800x600"}},
        // Normal geometry first, so that un-maximising returns to it.
        RestoreCase{"maximized_uses_the_last_normal_position",
                    maximized,
                    build_flags,
                    one_monitor,
                    {"move 300,200", "size 800x600", "maximize"}},
        RestoreCase{"position_on_no_monitor_keeps_only_the_size",
                    off_screen,
                    build_flags,
                    one_monitor,
                    {"size 800x600"}},
        RestoreCase{"no_monitor_reported", normal, build_flags, {}, {"size 800x600"}},
        RestoreCase{"spanning_two_monitors_moves_once",
                    WindowRecord{.width = 800, .height = 600, .x = 1500, .y = 100},
                    build_flags,
                    two_monitors,
                    {"move 1500,100", "size 800x600"}},
        RestoreCase{"on_the_second_monitor",
                    WindowRecord{.width = 800, .height = 600, .x = 2000, .y = 100},
                    build_flags,
                    two_monitors,
                    {"move 2000,100", "size 800x600"}},
        RestoreCase{"size_flag_only",
                    maximized,
                    StateFlags{StateFlag::size},
                    one_monitor,
                    {"size 800x600"}},
        RestoreCase{"no_flags", maximized, StateFlags{}, one_monitor, {}},
        RestoreCase{"zero_size_is_not_applied",
                    WindowRecord{.width = 0, .height = 600, .x = 300, .y = 200},
                    build_flags,
                    one_monitor,
                    {"move 300,200"}},
        RestoreCase{"every_flag",
                    WindowRecord{.width = 800,
                                 .height = 600,
                                 .x = 300,
                                 .y = 200,
                                 .prev_x = 1,
                                 .prev_y = 2,
                                 .maximized = true,
                                 .visible = true,
                                 .decorated = false,
                                 .fullscreen = true},
                    all_flags,
                    one_monitor,
                    {"decorated 0", "move 1,2", "size 800x600", "maximize", "fullscreen 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStateApplyRecord, TellsWhetherTheWindowIsToBeShown) {
  FakeStateWindow window;
  EXPECT_EQ(apply_record(window, normal, build_flags), ToBeShown::yes);
  WindowRecord hidden = normal;
  // build_flags does not contain the visible flag, yet the answer follows the record. Applying
  // only reports it, and showing the window is left to the caller.
  hidden.visible = false;
  EXPECT_EQ(apply_record(window, hidden, build_flags), ToBeShown::no);
}

TEST(WindowStateApplyRecord, StopsAtTheFirstFailure) {
  FakeStateWindow window;
  // The move is the first change for this record and these flags. The empty log shows that neither
  // the resize nor the maximise was tried after it failed.
  window.failing = {"move_to"};
  const auto applied = apply_record(window, maximized, build_flags);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().text, "move_to failed");
  EXPECT_THAT(window.log, IsEmpty());

  // The monitors are needed to judge the position, so this query fails before any change is made.
  window.failing = {"monitors"};
  EXPECT_FALSE(apply_record(window, maximized, build_flags));
  EXPECT_THAT(window.log, IsEmpty());
}

TEST(WindowStateRecordFromWindow, TakesTheCurrentValueOfEachSetFlagOnly) {
  FakeStateWindow window;
  window.size = {1024, 768};
  // A negative coordinate is valid, for example on a monitor left of the first one, and must be
  // taken as it is.
  window.position = {-8, 16};
  window.is_maximized = true;
  window.is_visible = false;
  window.is_decorated = false;
  const auto record = record_from_window(window, build_flags);
  ASSERT_TRUE(record);
  // visible and decorated keep their defaults: their flags are not set.
  EXPECT_EQ(*record,
            (WindowRecord{.width = 1024, .height = 768, .x = -8, .y = 16, .maximized = true}));
  const auto every = record_from_window(window, all_flags);
  ASSERT_TRUE(every);
  EXPECT_FALSE(every->visible);
  EXPECT_FALSE(every->decorated);
}

TEST(WindowStateRecordFromWindow, NeverTakesASizeWithAZeroSide) {
  FakeStateWindow window;
  // Only the width is 0, but the height of 768 is dropped with it: both keep the default 0, so a
  // record never gets half a size.
  window.size = {0, 768};
  const auto record = record_from_window(window, build_flags);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->width, 0u);
  EXPECT_EQ(record->height, 0u);
}

struct UpdateCase {
  const char* name;
  // Changes the fake after the common set-up and before the update, so a case states only what
  // differs from a normal window.
  void (*prepare)(FakeStateWindow&);
  WindowRecord expected;
};

class WindowStateUpdate : public ::testing::TestWithParam<UpdateCase> {};

// The record before every update; the window reports 1024x768 at (50, 60) unless prepared.
const WindowRecord before{
    .width = 800, .height = 600, .x = 300, .y = 200, .prev_x = 10, .prev_y = 20};

TEST_P(WindowStateUpdate, TakesWhatTheWindowAllows) {
  FakeStateWindow window;
  window.size = {1024, 768};
  window.position = {50, 60};
  GetParam().prepare(window);
  // A fresh copy of `before` for each case, so fields that an update must not touch show up as
  // still equal to it.
  WindowRecord record = before;
  ASSERT_TRUE(update_from_window(record, window, build_flags));
  EXPECT_EQ(record, GetParam().expected);
}

// In the normal case prev_x, prev_y stay (10, 20): an update overwrites x, y without shifting,
// which is left to move events. Maximised changes only the flag, and minimised changes nothing.
// With a zero side the size stays 800x600 as a pair, but the position (50, 60) is still taken, so
// the two are judged separately.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowStateUpdate,
    ::testing::Values(
        UpdateCase{"normal", [](FakeStateWindow&) {},
                   WindowRecord{
                       .width = 1024, .height = 768, .x = 50, .y = 60, .prev_x = 10, .prev_y = 20}},
        // The last normal geometry stays, so un-maximising after the next start returns to it.
        UpdateCase{"maximized", [](FakeStateWindow& w) { w.is_maximized = true; },
                   WindowRecord{.width = 800,
                                .height = 600,
                                .x = 300,
                                .y = 200,
                                .prev_x = 10,
                                .prev_y = 20,
                                .maximized = true}},
        UpdateCase{"minimized", [](FakeStateWindow& w) { w.is_minimized = true; }, before},
        UpdateCase{"zero_width",
                   [](FakeStateWindow& w) {
                     w.size = {0, 768};
                   },
                   WindowRecord{
                       .width = 800, .height = 600, .x = 50, .y = 60, .prev_x = 10, .prev_y = 20}},
        UpdateCase{"zero_height",
                   [](FakeStateWindow& w) {
                     w.size = {1024, 0};
                   },
                   WindowRecord{
                       .width = 800, .height = 600, .x = 50, .y = 60, .prev_x = 10, .prev_y = 20}},
        // Flags not set in this build leave their fields alone.
        UpdateCase{
            "hidden_undecorated_fullscreen",
            [](FakeStateWindow& w) {
              w.is_visible = false;
              w.is_decorated = false;
              w.is_fullscreen = true;
            },
            WindowRecord{
                .width = 1024, .height = 768, .x = 50, .y = 60, .prev_x = 10, .prev_y = 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStateUpdate, TakesVisibilityDecorationsAndFullScreenWhenAsked) {
  FakeStateWindow window;
  window.is_visible = false;
  window.is_decorated = false;
  window.is_fullscreen = true;
  WindowRecord record = before;
  // The same three settings are ignored under build_flags in the case above; only the flags differ
  // here.
  ASSERT_TRUE(update_from_window(record, window, all_flags));
  EXPECT_FALSE(record.visible);
  EXPECT_FALSE(record.decorated);
  EXPECT_TRUE(record.fullscreen);
}

TEST(WindowStateUpdate, AFailedQueryEndsTheUpdateKeepingWhatWasTaken) {
  FakeStateWindow window;
  // The maximised state is asked for before anything is written, so a failure there leaves the
  // record exactly as it was.
  window.failing = {"maximized"};
  WindowRecord record = before;
  ASSERT_FALSE(update_from_window(record, window, build_flags));
  EXPECT_EQ(record, before);

  // The size is read and stored before the position is asked for, so a failure here leaves a mixed
  // record: the new width 1024 with the old x of 300. A caller that needs all or nothing has to
  // work on a copy.
  window.failing = {"outer_position"};
  window.size = {1024, 768};
  ASSERT_FALSE(update_from_window(record, window, build_flags));
  EXPECT_EQ(record.width, 1024u);  // taken before the failing query
  EXPECT_EQ(record.x, before.x);
}

TEST(WindowStateCondition, CountsFailedQueriesAsFalse) {
  FakeStateWindow window;
  window.is_maximized = true;
  window.is_minimized = true;
  // The window is both maximised and minimised, so the false values below come from the failed
  // queries. The result has no way to report an error.
  window.failing = {"maximized", "minimized"};
  const WindowCondition condition = condition_of(window);
  EXPECT_FALSE(condition.maximized);
  EXPECT_FALSE(condition.minimized);
}

// At the exit save a hidden window is seen through what it last showed: GTK answers (0, 0) and
// "not maximised" for a withdrawn window, which must not overwrite the record.
TEST(WindowStateShownState, AnswersWhatTheWindowShowedOnScreen) {
  FakeStateWindow window;
  window.size = {1000, 700};
  window.position = {350, 250};
  window.is_decorated = false;
  window.is_fullscreen = true;
  // Takes a copy of the answers now. The real window is replaced below, and the shown state must
  // not follow it.
  const auto shown = ShownState::of(window);
  ASSERT_TRUE(shown) << shown.error().text;
  window = FakeStateWindow{};  // withdrawn: GTK's answers change, the shown state does not

  WindowRecord record = before;
  // The shown state stands in for the window here, so the same update rules serve both a live and
  // a hidden window.
  ASSERT_TRUE(update_from_window(record, *shown, all_flags));
  EXPECT_EQ(record, (WindowRecord{.width = 1000,
                                  .height = 700,
                                  .x = 350,
                                  .y = 250,
                                  .prev_x = before.prev_x,
                                  .prev_y = before.prev_y,
                                  .maximized = false,
                                  .visible = false,
                                  .decorated = false,
                                  .fullscreen = true}));

  // `window` is the fresh fake by now, so this second shown state has nothing left over from the
  // first.
  window.is_maximized = true;
  window.position = {0, 0};
  const auto shown_maximized = ShownState::of(window);
  ASSERT_TRUE(shown_maximized);
  record = before;
  ASSERT_TRUE(update_from_window(record, *shown_maximized, build_flags));
  EXPECT_TRUE(record.maximized);
  EXPECT_EQ(record.x, before.x);  // maximised: the last normal geometry stays
}

TEST(WindowStateShownState, FailsWhenTheWindowCannotBeRead) {
  // Each query fails alone in a new window, so the error text shows that this very failure was
  // passed on and not replaced by a default.
  for (const char* query :
       {"inner_size", "outer_position", "maximized", "decorated", "fullscreen"}) {
    FakeStateWindow window;
    window.failing = {query};
    const auto shown = ShownState::of(window);
    ASSERT_FALSE(shown) << query;
    EXPECT_EQ(shown.error().text, std::string(query) + " failed");
  }
}

// Neither maximised nor minimised; the two conditions below each set just one of them.
constexpr WindowCondition normal_window{};
constexpr WindowCondition maximized_window{.maximized = true};
constexpr WindowCondition minimized_window{.minimized = true};

TEST(WindowStateMove, ShiftsThePositionIntoPrevious) {
  TrackedRecord tracked = track(before);
  // (300, 200) moves into prev_x, prev_y and the older (10, 20) is lost: only one earlier position
  // is kept.
  record_move(tracked, {400, 500}, normal_window);
  EXPECT_EQ(tracked.record.x, 400);
  EXPECT_EQ(tracked.record.y, 500);
  EXPECT_EQ(tracked.record.prev_x, 300);
  EXPECT_EQ(tracked.record.prev_y, 200);
}

TEST(WindowStateMove, IgnoresAMinimisedWindow) {
  TrackedRecord tracked = track(before);
  // Recording this would put the minimised place in x, y and push the real one into prev_x,
  // prev_y.
  record_move(tracked, {-32000, -32000}, minimized_window);
  EXPECT_EQ(tracked.record, before);
}

// Openbox reports two moves while maximising a window that was at (200, 150): one to (199, 149)
// when the frame loses its border, then one to the work area's corner, both after the window
// reports maximised. Shifting on every move would leave (199, 149) in prev_x, prev_y, and the
// next start would restore the window one pixel off before maximising it.
TEST(WindowStateMove, SeveralMovesWhileMaximisingKeepTheLastNormalPosition) {
  TrackedRecord tracked = track(before);
  // The record goes from (300, 200) to (200, 150), the place that must survive the next three
  // moves.
  record_move(tracked, {200, 150}, normal_window);
  // The first move after maximising still shifts, which puts (200, 150) into prev_x, prev_y and
  // (199, 149) into x, y.
  record_move(tracked, {199, 149}, maximized_window);
  // From here on only x, y change. Shifting now would put (199, 149) into prev_x, prev_y, and the
  // repeated move below would then put (0, 0) there.
  record_move(tracked, {0, 0}, maximized_window);
  record_move(tracked, {0, 0}, maximized_window);
  EXPECT_EQ(tracked.record.prev_x, 200);
  EXPECT_EQ(tracked.record.prev_y, 150);
  EXPECT_EQ(tracked.record.x, 0);
  EXPECT_EQ(tracked.record.y, 0);

  // Un-maximised and moved: back to the plain rule.
  record_move(tracked, {200, 150}, normal_window);
  // Two normal moves are needed to show the plain rule: the one above brings x, y back to (200,
  // 150), and this one shifts that into prev_x.
  record_move(tracked, {250, 180}, normal_window);
  EXPECT_EQ(tracked.record.prev_x, 200);
  EXPECT_EQ(tracked.record.x, 250);
}

TEST(WindowStateMove, ARestoredMaximisedRecordKeepsItsNormalPosition) {
  // Saved while maximised: x, y is the maximised corner, prev_x, prev_y the normal place.
  TrackedRecord tracked = track(maximized);
  // This is the first move event for the record, but the record was already maximised. Treating it
  // as the start of maximising would shift the corner (0, 0) over (300, 200).
  record_move(tracked, {0, 0}, maximized_window);
  EXPECT_EQ(tracked.record.prev_x, 300);
  EXPECT_EQ(tracked.record.prev_y, 200);
}

// `recorded` tells whether the new size is to replace the 800x600 of `before` or be ignored.
struct ResizeCase {
  const char* name;
  PhysicalSize to;
  WindowCondition condition;
  bool recorded;
};

class WindowStateResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(WindowStateResize, RecordsOnlyANormalWindowsRealSize) {
  WindowRecord record = before;
  record_resize(record, GetParam().to, GetParam().condition);
  // An ignored resize must leave both sides alone; for {0, 768} the result is still 800x600 and
  // not 800x768.
  const PhysicalSize expected = GetParam().recorded ? GetParam().to : PhysicalSize{800, 600};
  EXPECT_EQ((PhysicalSize{record.width, record.height}), expected);
}

// The maximised case matters for un-maximising after a restart: taking 1920x1050 would lose the
// normal size. The last two cases are normal windows, so the zero side alone is the reason to
// ignore them.
INSTANTIATE_TEST_SUITE_P(
    Resizes, WindowStateResize,
    ::testing::Values(ResizeCase{"normal", {1024, 768}, normal_window, true},
                      ResizeCase{"maximized", {1920, 1050}, maximized_window, false},
                      ResizeCase{"minimized", {1, 1}, minimized_window, false},
                      ResizeCase{"zero_width", {0, 768}, normal_window, false},
                      ResizeCase{"zero_height", {1024, 0}, normal_window, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::desktop
