#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desktop/window_state_rules.h"

namespace kevo::desktop::testing {

// A window of plain data. Operations change the data and are logged in order ("move 10,20",
// "size 800x600", "maximize", "decorated 0", "fullscreen 1", "show"); any query or operation
// named in `failing` fails instead.
class FakeStateWindow final : public StateWindow {
 public:
  PhysicalSize size{800, 600};
  PhysicalPosition position{100, 50};
  bool is_maximized = false;
  bool is_minimized = false;
  bool is_visible = true;
  bool is_decorated = true;
  bool is_fullscreen = false;
  std::vector<Monitor> attached{{{0, 0}, {1920, 1080}}};
  std::set<std::string> failing;
  std::vector<std::string> log;
  // Runs inside move_to, as a window system that reports the move at once would.
  std::function<void(PhysicalPosition)> on_move;

  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<bool> maximized() const override;
  Result<bool> minimized() const override;
  Result<bool> visible() const override;
  Result<bool> decorated() const override;
  Result<bool> fullscreen() const override;
  Result<std::vector<Monitor>> monitors() const override;

  Result<> move_to(PhysicalPosition outer_position) override;
  Result<> set_inner_size(PhysicalSize size) override;
  Result<> maximize() override;
  Result<> set_decorated(bool decorated) override;
  Result<> set_fullscreen(bool fullscreen) override;
  Result<> show_and_focus() override;

 private:
  [[nodiscard]] Result<> check(const std::string& name) const;
};

}  // namespace kevo::desktop::testing
