/*
 * Turns a saved record into calls on a window, and a window's answers back into a record.
 * apply_record does the restoring; record_from_window fills a first record and update_from_window
 * refreshes an existing one, both through the same helpers for geometry and boolean properties.
 * Between those, record_move and record_resize follow single events, and the position kind that
 * track sets up tells record_move whether x, y still hold a normal position. No state is kept
 * here: the caller owns the records, and a failed query or operation goes back to it as an error,
 * except in condition_of.
 */
#include "desktop/window_state_rules.h"

namespace kevo::desktop {
namespace {

// One zero side is enough to reject a size: 800 by 0 is as unusable as 0 by 0.
bool usable(PhysicalSize size) {
  return size.width > 0 && size.height > 0;
}

// Ties a flag to its record field and its window query through member pointers, so one loop serves
// all four properties. The query is virtual, so the call reaches the override of whichever view is
// passed in.
struct BooleanProperty {
  StateFlag flag;
  bool WindowRecord::*field;
  Result<bool> (WindowStateView::*query)() const;
};

// Table order is query order. When update_from_window fails on decorations, for example,
// fullscreen has already been stored while visible still holds its earlier value.
constexpr BooleanProperty boolean_properties[] = {
    {StateFlag::maximized, &WindowRecord::maximized, &WindowStateView::maximized},
    {StateFlag::fullscreen, &WindowRecord::fullscreen, &WindowStateView::fullscreen},
    {StateFlag::decorations, &WindowRecord::decorated, &WindowStateView::decorated},
    {StateFlag::visible, &WindowRecord::visible, &WindowStateView::visible},
};

// Stores the window's current value of a boolean property when its flag is set.
Result<> take(WindowRecord& record, const WindowStateView& window, StateFlags flags,
              const BooleanProperty& property) {
  // A property whose flag is clear is not even queried, so its query cannot fail the whole update.
  if (!flags.has(property.flag)) return {};
  auto value = (window.*property.query)();
  if (!value) return std::unexpected(value.error());
  record.*property.field = *value;
  return {};
}

// Stores the inner size (unless a side is 0) and the outer position, as far as the flags ask.
Result<> take_geometry(WindowRecord& record, const WindowStateView& window, StateFlags flags) {
  // Size is stored before the position is asked for, so a failing position query leaves the new
  // width and height in the record.
  if (flags.has(StateFlag::size)) {
    auto size = window.inner_size();
    if (!size) return std::unexpected(size.error());
    if (usable(*size)) {
      record.width = size->width;
      record.height = size->height;
    }
  }
  if (flags.has(StateFlag::position)) {
    auto position = window.outer_position();
    if (!position) return std::unexpected(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  return {};
}

}  // namespace

bool monitor_contains(const Monitor& monitor, std::int64_t x, std::int64_t y) {
  const std::int64_t left = monitor.origin.x;
  const std::int64_t top = monitor.origin.y;
  // Right and bottom edges are exclusive, so neighbours never share a point: with origin x 0 and
  // width 1920, x 1919 is inside and 1920 belongs to a monitor starting there. A monitor with a
  // zero side contains nothing.
  return left <= x && x < left + monitor.size.width && top <= y && y < top + monitor.size.height;
}

bool intersects(const WindowRecord& record, const Monitor& monitor) {
  // 64 bits: x + width can exceed the 32-bit range of either.
  const std::int64_t left = record.x;
  const std::int64_t top = record.y;
  const std::int64_t right = left + record.width;
  const std::int64_t bottom = top + record.height;
  return monitor_contains(monitor, left, top) || monitor_contains(monitor, right, top) ||
         monitor_contains(monitor, left, bottom) || monitor_contains(monitor, right, bottom);
}

Result<ToBeShown> apply_record(StateWindow& window, const WindowRecord& record, StateFlags flags) {
  if (flags.has(StateFlag::decorations)) {
    if (auto done = window.set_decorated(record.decorated); !done) {
      return std::unexpected(done.error());
    }
  }
  if (flags.has(StateFlag::position)) {
    auto monitors = window.monitors();
    if (!monitors) return std::unexpected(monitors.error());
    for (const Monitor& monitor : *monitors) {
      // The test uses x, y even for a maximised record, whose move then goes to prev_x, prev_y.
      // With x, y at (0, 0) and the previous position (200, 150), the monitor holding (0, 0)
      // decides and the window moves to (200, 150). When no monitor matches, the loop ends without
      // a move and without an error.
      if (!intersects(record, monitor)) continue;
      const PhysicalPosition target = record.maximized
                                          ? PhysicalPosition{record.prev_x, record.prev_y}
                                          : PhysicalPosition{record.x, record.y};
      if (auto done = window.move_to(target); !done) return std::unexpected(done.error());
      break;  // every further monitor would move it to the same place
    }
  }
  // A 0 side is never stored by the update rules; a file that holds one anyway would shrink
  // the window to nothing, so that size is left to the window.
  if (const PhysicalSize size{record.width, record.height};
      flags.has(StateFlag::size) && usable(size)) {
    if (auto done = window.set_inner_size(size); !done) return std::unexpected(done.error());
  }
  // A false value is not applied: the window is left as it is, whereas full-screen below is set
  // both ways.
  if (flags.has(StateFlag::maximized) && record.maximized) {
    if (auto done = window.maximize(); !done) return std::unexpected(done.error());
  }
  if (flags.has(StateFlag::fullscreen)) {
    if (auto done = window.set_fullscreen(record.fullscreen); !done) {
      return std::unexpected(done.error());
    }
  }
  // The window is not shown here; the answer comes from the record alone, whatever the flags are,
  // and showing is left to the caller.
  return record.visible ? ToBeShown::yes : ToBeShown::no;
}

Result<WindowRecord> record_from_window(const WindowStateView& window, StateFlags flags) {
  WindowRecord record;
  // Geometry is taken even from a maximised window, unlike in update_from_window, because a new
  // record has no earlier geometry to keep.
  if (auto done = take_geometry(record, window, flags); !done) return std::unexpected(done.error());
  for (const BooleanProperty& property : boolean_properties) {
    if (auto done = take(record, window, flags, property); !done) {
      return std::unexpected(done.error());
    }
  }
  return record;
}

Result<> update_from_window(WindowRecord& record, const WindowStateView& window, StateFlags flags) {
  const bool geometry = flags.has(StateFlag::size) || flags.has(StateFlag::position);
  bool maximized = false;
  bool minimized = false;
  // Geometry needs this answer too, even when the maximised flag is clear, to decide at the end
  // whether size and position may be taken.
  if (geometry || flags.has(StateFlag::maximized)) {
    auto answer = window.maximized();
    if (!answer) return std::unexpected(answer.error());
    maximized = *answer;
  }
  if (geometry) {
    auto answer = window.minimized();
    if (!answer) return std::unexpected(answer.error());
    minimized = *answer;
  }
  // Stored after both queries have succeeded, so a failure up to here leaves the record untouched.
  if (flags.has(StateFlag::maximized)) record.maximized = maximized;

  for (const BooleanProperty& property : boolean_properties) {
    if (property.flag == StateFlag::maximized) continue;  // answered above
    if (auto done = take(record, window, flags, property); !done) return done;
  }

  if (maximized || minimized) return {};  // keep the last normal geometry
  return take_geometry(record, window, flags);
}

// Asks everything before building the object, so a snapshot is complete or absent. Minimised and
// visible are not asked, since the class answers false for both.
Result<ShownState> ShownState::of(const WindowStateView& window) {
  auto size = window.inner_size();
  if (!size) return std::unexpected(size.error());
  auto position = window.outer_position();
  if (!position) return std::unexpected(position.error());
  auto maximized = window.maximized();
  if (!maximized) return std::unexpected(maximized.error());
  auto decorated = window.decorated();
  if (!decorated) return std::unexpected(decorated.error());
  auto fullscreen = window.fullscreen();
  if (!fullscreen) return std::unexpected(fullscreen.error());
  return ShownState(*size, *position, *maximized, *decorated, *fullscreen);
}

WindowCondition condition_of(const WindowStateView& window) {
  return {.maximized = window.maximized().value_or(false),
          .minimized = window.minimized().value_or(false)};
}

TrackedRecord track(const WindowRecord& record) {
  // A record saved or filled while maximised holds the maximised position in x, y and the last
  // normal one in prev_x, prev_y.
  return {record, record.maximized ? PositionKind::maximized : PositionKind::normal};
}

void record_move(TrackedRecord& tracked, PhysicalPosition to, WindowCondition condition) {
  if (condition.minimized) return;
  WindowRecord& record = tracked.record;
  // Example: x, y are (100, 80) and normal. A maximised move to (0, 0) shifts, so prev becomes
  // (100, 80); a second one to (0, 24) does not shift, and prev stays (100, 80). A later normal
  // move always shifts.
  const bool shift = !condition.maximized || tracked.position == PositionKind::normal;
  if (shift) {
    record.prev_x = record.x;
    record.prev_y = record.y;
  }
  record.x = to.x;
  record.y = to.y;
  // Set last, because the shift above depends on the kind left by the previous move.
  tracked.position = condition.maximized ? PositionKind::maximized : PositionKind::normal;
}

void record_resize(WindowRecord& record, PhysicalSize to, WindowCondition condition) {
  // The earlier width and height stay, so they remain the size to return to after maximising.
  if (condition.maximized || condition.minimized || !usable(to)) return;
  record.width = to.width;
  record.height = to.height;
}

}  // namespace kevo::desktop
