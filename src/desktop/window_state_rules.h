#pragma once

#include <cstdint>
#include <vector>

#include "desktop/window_state_file.h"
#include "base/result.h"

namespace kevo::desktop {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

// A monitor's rectangle in desktop coordinates, physical pixels.
struct Monitor {
  PhysicalPosition origin;
  PhysicalSize size;
};

// What the rules read of a window, in physical pixels, to record it. Any query may fail.
class WindowStateView {
 public:
  virtual ~WindowStateView() = default;

  [[nodiscard]] virtual Result<PhysicalSize> inner_size() const = 0;
  [[nodiscard]] virtual Result<PhysicalPosition> outer_position() const = 0;
  [[nodiscard]] virtual Result<bool> maximized() const = 0;
  [[nodiscard]] virtual Result<bool> minimized() const = 0;
  [[nodiscard]] virtual Result<bool> visible() const = 0;
  [[nodiscard]] virtual Result<bool> decorated() const = 0;
  [[nodiscard]] virtual Result<bool> fullscreen() const = 0;
};

// A window the rules can also restore: the desktop's monitors and the operations that apply a
// record. The window host implements it over a real window; tests implement it over plain data.
// Any query or operation may fail.
class StateWindow : public WindowStateView {
 public:
  [[nodiscard]] virtual Result<std::vector<Monitor>> monitors() const = 0;

  [[nodiscard]] virtual Result<> move_to(PhysicalPosition outer_position) = 0;
  [[nodiscard]] virtual Result<> set_inner_size(PhysicalSize size) = 0;
  [[nodiscard]] virtual Result<> maximize() = 0;
  [[nodiscard]] virtual Result<> set_decorated(bool decorated) = 0;
  [[nodiscard]] virtual Result<> set_fullscreen(bool fullscreen) = 0;
  [[nodiscard]] virtual Result<> show_and_focus() = 0;
};

// A point lies in a monitor when left <= x < left + width and top <= y < top + height.
[[nodiscard]] bool monitor_contains(const Monitor& monitor, std::int64_t x, std::int64_t y);

// The record's rectangle (x, y, width, height) intersects a monitor when one of its four corners
// lies in it.
[[nodiscard]] bool intersects(const WindowRecord& record, const Monitor& monitor);

enum class ToBeShown { no, yes };

// Applies a saved record in this order: decorations, position, size, maximised, full-screen, so
// that a maximised window first gets its normal geometry and un-maximises back to it. The
// position is applied only when the rectangle meets a monitor the desktop reports, and for a
// maximised record it is the last normal one (prev_x, prev_y). Stops at the first failure.
[[nodiscard]] Result<ToBeShown> apply_record(StateWindow& window, const WindowRecord& record,
                                             StateFlags flags);

// A default record with the window's current value for each set flag (no saved state yet).
[[nodiscard]] Result<WindowRecord> record_from_window(const WindowStateView& window,
                                                      StateFlags flags);

// Takes the window's current state into the record (at a close request and at exit). Size and
// position are kept from before while the window is maximised or minimised, and a size with a 0
// side is never taken. A failed query ends the update; fields already taken stay changed.
[[nodiscard]] Result<> update_from_window(WindowRecord& record, const WindowStateView& window,
                                          StateFlags flags);

// What an event handler asks of the window; a failed query counts as false.
struct WindowCondition {
  bool maximized = false;
  bool minimized = false;
};
[[nodiscard]] WindowCondition condition_of(const WindowStateView& window);

// What a window showed the last time it was on screen, and the window as the exit save is to see
// it once it is hidden. Once GTK has withdrawn a window it answers its position as (0, 0) and its
// maximised state as false, so updating the record from it would overwrite the last real
// geometry (a shell put away in the tray and quit from there would forget where it was).
class ShownState final : public WindowStateView {
 public:
  // Takes the state of a window that is on screen; fails when a query fails.
  [[nodiscard]] static Result<ShownState> of(const WindowStateView& window);

  [[nodiscard]] Result<PhysicalSize> inner_size() const override { return size_; }
  [[nodiscard]] Result<PhysicalPosition> outer_position() const override { return position_; }
  [[nodiscard]] Result<bool> maximized() const override { return maximized_; }
  [[nodiscard]] Result<bool> minimized() const override { return false; }
  [[nodiscard]] Result<bool> visible() const override { return false; }
  [[nodiscard]] Result<bool> decorated() const override { return decorated_; }
  [[nodiscard]] Result<bool> fullscreen() const override { return fullscreen_; }

 private:
  ShownState(PhysicalSize size, PhysicalPosition position, bool maximized, bool decorated,
             bool fullscreen)
      : size_(size),
        position_(position),
        maximized_(maximized),
        decorated_(decorated),
        fullscreen_(fullscreen) {}

  PhysicalSize size_;
  PhysicalPosition position_;
  bool maximized_;
  bool decorated_;
  bool fullscreen_;
};

// Whether x, y hold a normal position or one reported while the window was maximised.
enum class PositionKind { normal, maximized };

// A record as the event handlers follow it.
struct TrackedRecord {
  WindowRecord record;
  PositionKind position = PositionKind::normal;
};

// The record's position kind right after it is restored or filled from the window.
[[nodiscard]] TrackedRecord track(const WindowRecord& record);

// A move: `x`, `y` become the new position and `prev_x`, `prev_y` the one before it. Window
// managers (openbox among them) report more than one move while maximising, so only the first
// move reported as maximised shifts x, y into prev_x, prev_y; after maximising, prev_x, prev_y
// therefore hold the last normal position. Moves of a minimised window are not recorded.
void record_move(TrackedRecord& tracked, PhysicalPosition to, WindowCondition condition);

// A resize of a window that is neither maximised nor minimised is recorded, unless a side is 0.
void record_resize(WindowRecord& record, PhysicalSize to, WindowCondition condition);

}  // namespace kevo::desktop
