#pragma once

#include "desktop/window_state_rules.h"

namespace kevo::host {
class Window;
}

namespace kevo::desktop {

// The window-state rules' view of a real window: a thin translation of the host window's
// geometry calls (physical pixels, main thread only).
class HostStateWindow final : public StateWindow {
 public:
  explicit HostStateWindow(host::Window& window) : window_(window) {}

  [[nodiscard]] Result<PhysicalSize> inner_size() const override;
  [[nodiscard]] Result<PhysicalPosition> outer_position() const override;
  [[nodiscard]] Result<bool> maximized() const override;
  [[nodiscard]] Result<bool> minimized() const override;
  [[nodiscard]] Result<bool> visible() const override;
  [[nodiscard]] Result<bool> decorated() const override;
  [[nodiscard]] Result<bool> fullscreen() const override;
  [[nodiscard]] Result<std::vector<Monitor>> monitors() const override;

  [[nodiscard]] Result<> move_to(PhysicalPosition outer_position) override;
  [[nodiscard]] Result<> set_inner_size(PhysicalSize size) override;
  [[nodiscard]] Result<> maximize() override;
  [[nodiscard]] Result<> set_decorated(bool decorated) override;
  [[nodiscard]] Result<> set_fullscreen(bool fullscreen) override;
  [[nodiscard]] Result<> show_and_focus() override;

 private:
  host::Window& window_;
};

}  // namespace kevo::desktop
