/*
 * Passes the window-state rules' calls on to the host window and converts between the two sets of
 * geometry types. Sizes are unsigned on the rules' side and signed on the host's, so both
 * directions clamp, while positions are signed and pass unchanged. Host errors are returned as
 * they come.
 */
#include "desktop/host_state_window.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/window.h"

namespace kevo::desktop {
namespace {

// A negative side would wrap to a huge unsigned number, so -5 becomes 0.
std::uint32_t side_from_host(int side) {
  return side > 0 ? static_cast<std::uint32_t>(side) : 0;
}

// Clamped before the cast so that the result cannot turn negative: 3000000000 becomes 2147483647,
// the largest 32-bit int.
int side_to_host(std::uint32_t side) {
  return static_cast<int>(std::min<std::uint32_t>(side, std::numeric_limits<int>::max()));
}

PhysicalSize from_host(host::Size size) {
  return {side_from_host(size.width), side_from_host(size.height)};
}

PhysicalPosition from_host(host::Position position) {
  return {position.x, position.y};
}

}  // namespace

Result<PhysicalSize> HostStateWindow::inner_size() const {
  auto size = window_.inner_size();
  if (!size) return std::unexpected(size.error());
  return from_host(*size);
}

Result<PhysicalPosition> HostStateWindow::outer_position() const {
  auto position = window_.outer_position();
  if (!position) return std::unexpected(position.error());
  return from_host(*position);
}

Result<bool> HostStateWindow::maximized() const {
  return window_.is_maximized();
}
Result<bool> HostStateWindow::minimized() const {
  return window_.is_minimized();
}
Result<bool> HostStateWindow::visible() const {
  return window_.is_visible();
}
Result<bool> HostStateWindow::decorated() const {
  return window_.is_decorated();
}
Result<bool> HostStateWindow::fullscreen() const {
  return window_.is_fullscreen();
}

// Keeps the host's order; when the host lists no monitors the result is an empty list, not an
// error.
Result<std::vector<Monitor>> HostStateWindow::monitors() const {
  std::vector<Monitor> result;
  for (const host::Monitor& monitor : window_.monitors()) {
    result.push_back(Monitor{from_host(monitor.position), from_host(monitor.size)});
  }
  return result;
}

Result<> HostStateWindow::move_to(PhysicalPosition outer_position) {
  return window_.move_to(host::Position{outer_position.x, outer_position.y});
}

Result<> HostStateWindow::set_inner_size(PhysicalSize size) {
  return window_.set_inner_size(host::Size{side_to_host(size.width), side_to_host(size.height)});
}

Result<> HostStateWindow::maximize() {
  return window_.maximize();
}

Result<> HostStateWindow::set_decorated(bool decorated) {
  return window_.set_decorated(decorated);
}

Result<> HostStateWindow::set_fullscreen(bool fullscreen) {
  return window_.set_fullscreen(fullscreen);
}

// Focus is requested only once show has succeeded. An error from focus is returned too, although
// the window has by then been shown.
Result<> HostStateWindow::show_and_focus() {
  if (auto shown = window_.show(); !shown) return shown;
  return window_.focus();
}

}  // namespace kevo::desktop
