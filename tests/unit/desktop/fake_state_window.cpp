/*
 * Keeps a window as plain fields so that window-state code can be tested without a window system.
 * Every query and operation first passes through check, which turns a listed name into an error.
 * Queries then return the stored field, while operations append to the log and update the field,
 * so a test can read both the order of calls and the final state.
 */
#include "fake_state_window.h"

namespace kevo::desktop::testing {

// Entries in failing must match the strings the methods pass, such as "move_to"; an unknown name
// has no effect.
Result<> FakeStateWindow::check(const std::string& name) const {
  if (failing.contains(name)) return fail(name + " failed");
  return {};
}

// Carries a failed check's error over into a Result of the query's own type, or wraps the value
// when the check passed.
template <class T>
static Result<T> answer(const Result<>& checked, T value) {
  if (!checked) return std::unexpected(checked.error());
  return value;
}

Result<PhysicalSize> FakeStateWindow::inner_size() const {
  return answer(check("inner_size"), size);
}
Result<PhysicalPosition> FakeStateWindow::outer_position() const {
  return answer(check("outer_position"), position);
}
Result<bool> FakeStateWindow::maximized() const {
  return answer(check("maximized"), is_maximized);
}
Result<bool> FakeStateWindow::minimized() const {
  return answer(check("minimized"), is_minimized);
}
Result<bool> FakeStateWindow::visible() const {
  return answer(check("visible"), is_visible);
}
Result<bool> FakeStateWindow::decorated() const {
  return answer(check("decorated"), is_decorated);
}
Result<bool> FakeStateWindow::fullscreen() const {
  return answer(check("fullscreen"), is_fullscreen);
}
Result<std::vector<Monitor>> FakeStateWindow::monitors() const {
  return answer(check("monitors"), attached);
}

Result<> FakeStateWindow::move_to(PhysicalPosition to) {
  if (auto checked = check("move_to"); !checked) return checked;
  log.push_back("move " + std::to_string(to.x) + "," + std::to_string(to.y));
  position = to;
  // Called last, so the callback already sees the new position and the log line. An empty
  // std::function throws when called, hence the condition.
  if (on_move) on_move(to);
  return {};
}

Result<> FakeStateWindow::set_inner_size(PhysicalSize to) {
  if (auto checked = check("set_inner_size"); !checked) return checked;
  log.push_back("size " + std::to_string(to.width) + "x" + std::to_string(to.height));
  size = to;
  return {};
}

Result<> FakeStateWindow::maximize() {
  if (auto checked = check("maximize"); !checked) return checked;
  log.push_back("maximize");
  is_maximized = true;
  return {};
}

Result<> FakeStateWindow::set_decorated(bool decorated) {
  if (auto checked = check("set_decorated"); !checked) return checked;
  // std::to_string promotes the bool to int, so the log reads "decorated 0" or "decorated 1".
  log.push_back("decorated " + std::to_string(decorated));
  is_decorated = decorated;
  return {};
}

Result<> FakeStateWindow::set_fullscreen(bool fullscreen) {
  if (auto checked = check("set_fullscreen"); !checked) return checked;
  log.push_back("fullscreen " + std::to_string(fullscreen));
  is_fullscreen = fullscreen;
  return {};
}

Result<> FakeStateWindow::show_and_focus() {
  if (auto checked = check("show_and_focus"); !checked) return checked;
  log.push_back("show");
  is_visible = true;
  return {};
}

}  // namespace kevo::desktop::testing
