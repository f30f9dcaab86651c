/*
 * Copies a window's geometry and flags into a plain value, and refuses every operation on the view
 * that later answers from such a copy. shown_state_of stops at the first query that fails and
 * passes its error on, so a caller gets a complete state or none at all.
 */
#include "desktop/shown_state_window.h"

namespace kevo::desktop {
namespace {

constexpr const char* kReadOnly = "the window is hidden; its last shown state is read-only";

}  // namespace

Result<ShownState> shown_state_of(const StateWindow& window) {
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
  return ShownState{*size, *position, *maximized, *decorated, *fullscreen};
}

// Monitors are not part of the copied state, so this query fails too; an empty list could be taken
// for a real answer.
Result<std::vector<Monitor>> ShownStateWindow::monitors() const {
  return fail(kReadOnly);
}
Result<> ShownStateWindow::move_to(PhysicalPosition) {
  return fail(kReadOnly);
}
Result<> ShownStateWindow::set_inner_size(PhysicalSize) {
  return fail(kReadOnly);
}
Result<> ShownStateWindow::maximize() {
  return fail(kReadOnly);
}
Result<> ShownStateWindow::set_decorated(bool) {
  return fail(kReadOnly);
}
Result<> ShownStateWindow::set_fullscreen(bool) {
  return fail(kReadOnly);
}
Result<> ShownStateWindow::show_and_focus() {
  return fail(kReadOnly);
}

}  // namespace kevo::desktop
