#pragma once

#include "desktop/window_state_rules.h"

namespace kevo::desktop {

// What a window showed the last time it was on screen.
struct ShownState {
  PhysicalSize size;
  PhysicalPosition position;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
};

// Takes the state of a window that is on screen; fails when a query fails.
[[nodiscard]] Result<ShownState> shown_state_of(const StateWindow& window);

// A hidden window as the window-state rules see it at the exit save. Once GTK has withdrawn a
// window it answers its position as (0, 0) and its maximised state as false, so updating the
// record from it would overwrite the last real geometry (a shell put away in the tray and
// quit from there would forget where it was). This view answers with what the window last
// showed instead. It is read-only: every operation fails.
class ShownStateWindow final : public StateWindow {
 public:
  explicit ShownStateWindow(ShownState state) : state_(state) {}

  [[nodiscard]] Result<PhysicalSize> inner_size() const override { return state_.size; }
  [[nodiscard]] Result<PhysicalPosition> outer_position() const override { return state_.position; }
  [[nodiscard]] Result<bool> maximized() const override { return state_.maximized; }
  [[nodiscard]] Result<bool> minimized() const override { return false; }
  [[nodiscard]] Result<bool> visible() const override { return false; }
  [[nodiscard]] Result<bool> decorated() const override { return state_.decorated; }
  [[nodiscard]] Result<bool> fullscreen() const override { return state_.fullscreen; }
  [[nodiscard]] Result<std::vector<Monitor>> monitors() const override;

  [[nodiscard]] Result<> move_to(PhysicalPosition) override;
  [[nodiscard]] Result<> set_inner_size(PhysicalSize) override;
  [[nodiscard]] Result<> maximize() override;
  [[nodiscard]] Result<> set_decorated(bool) override;
  [[nodiscard]] Result<> set_fullscreen(bool) override;
  [[nodiscard]] Result<> show_and_focus() override;

 private:
  ShownState state_;
};

}  // namespace kevo::desktop
