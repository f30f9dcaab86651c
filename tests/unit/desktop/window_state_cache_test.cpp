/*
 * Checks how the cache restores windows, follows their events and gathers records for saving, with
 * a fake window in place of a real one. A test sets the fake's size, position and state, lists in
 * `failing` the queries that are to fail, and reads from `log` which changes were made and in what
 * order. What the cache remembers is read back as a whole record. The save tests also keep a map
 * of open windows, through which the cache finds the window for a label.
 */
#include "desktop/window_state_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fake_state_window.h"

namespace kevo::desktop {
namespace {

using ::testing::ElementsAre;
using testing::FakeStateWindow;
using ::testing::IsEmpty;

// The position and the previous position differ, so the logged move shows which pair a restore
// used: "move 300,200" is the current one, taken because the record is not maximised.
const WindowRecord saved{
    .width = 1000, .height = 700, .x = 300, .y = 200, .prev_x = 10, .prev_y = 20};

// A missing label throws, so it cannot be taken for a default record. The map is held in a local
// so that the iterator stays valid until the record is copied out.
WindowRecord record_of(const WindowStateCache& cache, const std::string& label) {
  const WindowRecords records = cache.records();
  const auto found = records.find(label);
  if (found == records.end()) throw std::runtime_error("no record for " + label);
  return found->second;
}

TEST(WindowStateCreated, RestoresASavedRecord) {
  WindowStateCache cache({{"main", saved}});
  FakeStateWindow window;
  EXPECT_EQ(cache.window_created("main", window), Tracking::on);
  EXPECT_THAT(window.log, ElementsAre("move 300,200", "size 1000x700"));
  EXPECT_EQ(record_of(cache, "main"), saved);
}

TEST(WindowStateCreated, FirstRunFillsTheRecordFromTheWindow) {
  WindowStateCache cache({});
  FakeStateWindow window;
  window.size = {1280, 800};
  window.position = {40, 30};
  EXPECT_EQ(cache.window_created("main", window), Tracking::on);
  EXPECT_THAT(window.log, IsEmpty());
  // prev_x and prev_y stay 0: filling a record from the window is not a move, so nothing is
  // shifted into them.
  EXPECT_EQ(record_of(cache, "main"),
            (WindowRecord{.width = 1280, .height = 800, .x = 40, .y = 30}));
}

TEST(WindowStateCreated, ADefaultRecordCountsAsNoSavedState) {
  WindowStateCache cache({{"main", WindowRecord{}}});
  FakeStateWindow window;
  ASSERT_EQ(cache.window_created("main", window), Tracking::on);
  // Applying it would have moved the window to (0, 0).
  EXPECT_THAT(window.log, IsEmpty());
  // A default record has width 0, so 800 can only come from the window: the record was filled as
  // on a first run.
  EXPECT_EQ(record_of(cache, "main").width, 800u);
}

TEST(WindowStateCreated, ADeniedWindowIsNeitherRestoredNorRemembered) {
  // "splash" is denied by the default settings. The cache is given a record for it, so the empty
  // result below shows that a loaded record is dropped too.
  WindowStateCache cache({{"splash", saved}});
  FakeStateWindow window;
  EXPECT_EQ(cache.window_created("splash", window), Tracking::off);
  EXPECT_THAT(window.log, IsEmpty());
  EXPECT_THAT(cache.records(), IsEmpty());
}

TEST(WindowStateCreated, ASkippedLabelIsFollowedButNotRestored) {
  WindowStateSettings settings;
  settings.skip_initial_restore = {"main"};
  WindowStateCache cache({}, settings);
  FakeStateWindow window;
  EXPECT_EQ(cache.window_created("main", window), Tracking::on);
  EXPECT_THAT(window.log, IsEmpty());
  // The label gets a default record, not one read from the window. An entry must exist, because
  // later events for a label without one are ignored.
  EXPECT_EQ(record_of(cache, "main"), WindowRecord{});
}

TEST(WindowStateCreated, AFailedRestoreLeavesTheWindowAndStillFollowsIt) {
  WindowStateCache cache({{"main", saved}});
  FakeStateWindow window;
  // The monitors are asked for before the first change, so this failure leaves the window
  // untouched and the saved record as it was.
  window.failing = {"monitors"};
  EXPECT_EQ(cache.window_created("main", window), Tracking::on);
  EXPECT_THAT(window.log, IsEmpty());
  EXPECT_EQ(record_of(cache, "main"), saved);

  WindowStateCache first_run({});
  // With no saved record the cache reads the window instead; when that fails, the label still gets
  // a default record and is followed.
  window.failing = {"inner_size"};
  EXPECT_EQ(first_run.window_created("main", window), Tracking::on);
  EXPECT_EQ(record_of(first_run, "main"), WindowRecord{});
}

TEST(WindowStateRestore, ShowsAndFocusesOnlyWhenVisibilityIsRemembered) {
  WindowStateSettings settings;
  // Position is not among these flags, so no move is logged. "show" appears because `saved` leaves
  // visible at its default, true.
  settings.flags = StateFlags{StateFlag::size, StateFlag::visible};
  WindowStateCache cache({{"main", saved}}, settings);
  FakeStateWindow window;
  ASSERT_TRUE(cache.restore("main", window));
  EXPECT_THAT(window.log, ElementsAre("size 1000x700", "show"));

  WindowStateCache build({{"main", saved}});
  FakeStateWindow other;
  ASSERT_TRUE(build.restore("main", other));
  EXPECT_THAT(other.log, ElementsAre("move 300,200", "size 1000x700"));
}

// A window system may report the restore's own move at once, on the same thread; that move is
// not the user's and must not be recorded.
TEST(WindowStateRestore, MovesAndResizesReportedDuringARestoreAreNotRecorded) {
  WindowStateCache cache({{"main", saved}});
  FakeStateWindow window;
  // The callback enters the cache again from inside restore. If these events were recorded, the
  // move would shift 300 into prev_x in place of 10, and the resize would leave a size of 1x1.
  window.on_move = [&](PhysicalPosition to) {
    cache.moved("main", window, to);
    cache.resized("main", window, {1, 1});
  };
  ASSERT_TRUE(cache.restore("main", window));
  EXPECT_EQ(record_of(cache, "main"), saved);

  window.on_move = nullptr;
  // Once restore has returned, events count again: x goes from 300 to 640, and the old 300 moves
  // into prev_x.
  cache.moved("main", window, {640, 480});
  EXPECT_EQ(record_of(cache, "main").x, 640);
  EXPECT_EQ(record_of(cache, "main").prev_x, 300);
}

TEST(WindowStateEvents, FollowMovesAndResizesOfKnownLabelsOnly) {
  WindowStateCache cache({{"main", saved}});
  FakeStateWindow window;
  cache.moved("main", window, {5, 6});
  cache.resized("main", window, {900, 650});
  // An event for an unknown label is dropped and adds no record, hence the size of 1 below.
  cache.moved("unknown", window, {7, 8});
  const WindowRecord record = record_of(cache, "main");
  EXPECT_EQ(record.x, 5);
  EXPECT_EQ(record.prev_x, 300);
  EXPECT_EQ(record.width, 900u);
  EXPECT_EQ(cache.records().size(), 1u);
}

TEST(WindowStateEvents, AreIgnoredForFlagsThatAreNotSet) {
  WindowStateSettings settings;
  // With only the maximised flag set, neither the position nor the size may change, so both events
  // leave the record alone.
  settings.flags = StateFlags{StateFlag::maximized};
  WindowStateCache cache({{"main", saved}}, settings);
  FakeStateWindow window;
  cache.moved("main", window, {5, 6});
  cache.resized("main", window, {900, 650});
  EXPECT_EQ(record_of(cache, "main"), saved);
}

TEST(WindowStateEvents, CloseRequestedUpdatesTheRecordFromTheWindow) {
  WindowStateCache cache({{"main", saved}});
  FakeStateWindow window;
  window.is_maximized = true;
  // Only the maximised state changes. The size and position of a maximised window are not its
  // normal geometry, so the saved ones stay.
  cache.close_requested("main", window);
  WindowRecord expected = saved;
  expected.maximized = true;
  EXPECT_EQ(record_of(cache, "main"), expected);
}

// Holds the open windows by label. Elements of a std::map stay in place when others are added, so
// references and pointers to these windows remain valid through a test.
class WindowStateSave : public ::testing::Test {
 protected:
  // Null means that no window with this label is open. The returned function uses the fixture's
  // map and must not outlive the fixture.
  WindowStateCache::OpenWindow lookup() {
    return [this](std::string_view label) -> const StateWindow* {
      const auto found = open_.find(std::string(label));
      return found == open_.end() ? nullptr : &found->second;
    };
  }
  std::map<std::string, FakeStateWindow> open_;
};

TEST_F(WindowStateSave, UpdatesOpenWindowsAndKeepsTheOthers) {
  const WindowRecord closed{.width = 320, .height = 120, .x = 1, .y = 2};
  WindowStateCache cache({{"main", saved}, {"mini-player", closed}});
  // Indexing the map opens a fake "main". "mini-player" is never added, so its lookup gives null
  // and its record must pass through unchanged.
  open_["main"].size = {1111, 777};
  const auto records = cache.records_for_save(lookup());
  ASSERT_TRUE(records);
  EXPECT_EQ(records->at("main").width, 1111u);
  EXPECT_EQ(records->at("mini-player"), closed);
}

TEST_F(WindowStateSave, AFailedUpdateFailsTheWholeSave) {
  WindowStateCache cache({{"main", saved}});
  open_["main"].failing = {"maximized"};
  const auto records = cache.records_for_save(lookup());
  // One window that cannot be read gives an error for the whole call, not a partly updated set of
  // records.
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().text, "maximized failed");
}

// The run the file exists for: quit while maximised, start again, un-maximise.
TEST_F(WindowStateSave, QuitWhileMaximisedRestoresNormalGeometryThenMaximises) {
  WindowStateCache first({});
  FakeStateWindow& window = open_["main"];
  window.size = {800, 600};
  window.position = {100, 50};
  ASSERT_EQ(first.window_created("main", window), Tracking::on);
  window.position = {200, 150};
  // The record now holds (200, 150), with the starting place (100, 50) shifted into prev_x,
  // prev_y.
  first.moved("main", window, window.position);
  window.size = {1000, 700};
  first.resized("main", window, window.size);
  // Maximising, as openbox reports it.
  window.is_maximized = true;
  // The window already reports maximised, so this first move shifts (200, 150) into prev_x,
  // prev_y. The next move changes only x, y, and the resize is ignored, which keeps 1000x700.
  first.moved("main", window, {199, 149});
  first.moved("main", window, {0, 0});
  first.resized("main", window, {1920, 1050});
  window.position = {0, 0};
  window.size = {1920, 1050};

  const auto records = first.records_for_save(lookup());
  ASSERT_TRUE(records);
  const WindowRecord record = records->at("main");
  EXPECT_TRUE(record.maximized);
  EXPECT_EQ((PhysicalSize{record.width, record.height}), (PhysicalSize{1000, 700}));
  EXPECT_EQ((PhysicalPosition{record.prev_x, record.prev_y}), (PhysicalPosition{200, 150}));

  // This cache plays the next start. The record is maximised with x, y at (0, 0), so the restore
  // must place the window by prev_x, prev_y and maximise last.
  WindowStateCache second(*records);
  FakeStateWindow next;
  ASSERT_EQ(second.window_created("main", next), Tracking::on);
  EXPECT_THAT(next.log, ElementsAre("move 200,150", "size 1000x700", "maximize"));
}

TEST_F(WindowStateSave, AMinimisedWindowKeepsItsPreviousGeometry) {
  WindowStateCache cache({{"main", saved}});
  FakeStateWindow& window = open_["main"];
  window.is_minimized = true;
  // If the save took this geometry, it would replace (300, 200) and 1000x700 with the place and
  // size of a minimised window.
  window.position = {-32000, -32000};
  window.size = {160, 28};
  const auto records = cache.records_for_save(lookup());
  ASSERT_TRUE(records);
  EXPECT_EQ(records->at("main"), saved);
}

}  // namespace
}  // namespace kevo::desktop
