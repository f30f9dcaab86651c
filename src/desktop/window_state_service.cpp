/*
 * Connects the host's window hooks to the window-state cache, so that geometry saved by one run is
 * restored in the next. Start reads the state file into the cache; creation hooks let the cache
 * restore a window and decide whether its events are followed; later events update its record;
 * stop refreshes the records and writes the file. An adapter over the host window translates types
 * in both directions, and the rules reach the window through it. Beside the cache, the service
 * keeps the followed labels and, by label, the last state seen on screen, which stands in for a
 * window that is hidden at exit.
 */
#include "desktop/window_state_service.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/replace_file.h"
#include "desktop/window_state_file.h"
#include "host/application.h"
#include "host/window.h"

namespace kevo::desktop {
namespace {

// Clamps a negative side to 0, since a plain cast would turn -1 into 4294967295. The rules never
// record a size with a 0 side, so such a value does no harm there.
std::uint32_t side_from_host(int side) {
  return side > 0 ? static_cast<std::uint32_t>(side) : 0;
}

// A record read from the file may hold any 32-bit side. The cap keeps the cast from going
// negative: with a 32-bit int, 4294967295 becomes 2147483647, not -1.
int side_to_host(std::uint32_t side) {
  return static_cast<int>(std::min<std::uint32_t>(side, std::numeric_limits<int>::max()));
}

PhysicalSize from_host(host::Size size) {
  return {side_from_host(size.width), side_from_host(size.height)};
}

PhysicalPosition from_host(host::Position position) {
  return {position.x, position.y};
}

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
  // Borrowed, not owned: the adapter must not be used after the window is gone. The hooks build
  // one on the stack for each call.
  host::Window& window_;
};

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

// A monitor reported with a negative side gets side 0 and so contains no point, because left <= x
// < left + 0 never holds.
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

// Always reports success, so a caller that stops at the first failure does not stop here.
Result<> HostStateWindow::show_and_focus() {
  window_.show();
  window_.focus();
  return {};
}

}  // namespace

WindowStateService::WindowStateService(WindowStateSettings settings, std::string file_name)
    : settings_(std::move(settings)), file_name_(std::move(file_name)) {}

Result<host::Startup> WindowStateService::start(host::Application& app) {
  // Kept because stop derives the file path again from it.
  identifier_ = app.context().identifier;
  // No home, no file, an unreadable or malformed one: all mean nothing is remembered.
  WindowRecords loaded;
  if (auto file = window_state_file_path_from_environment(identifier_, file_name_)) {
    if (auto records = read_window_state_file(*file)) loaded = std::move(*records);
    // Needs only the path, so it also runs when the file could not be read.
    remove_stale_temporaries(*file);
  }
  // A non-null cache marks the service as started; until then the other hooks return at once.
  cache_ = std::make_unique<WindowStateCache>(std::move(loaded), settings_);
  return host::Startup::Continue;
}

void WindowStateService::window_created(host::Window& window) {
  if (!cache_) return;
  HostStateWindow state_window(window);
  // A denied label is never inserted, so window_event drops its events before querying the window.
  if (cache_->window_created(window.label(), state_window) == Tracking::on) {
    tracked_.insert(window.label());
  }
}

void WindowStateService::window_event(host::Window& window, host::WindowEvent& event) {
  if (!cache_ || !tracked_.contains(window.label())) return;
  const HostStateWindow state_window(window);
  // Moves and resizes come from a window on screen: what it shows now is what the exit save
  // takes should the window be hidden by then.
  if (!std::holds_alternative<host::CloseRequested>(event) && window.is_visible().value_or(false)) {
    // Replaces the older snapshot. When a query fails the previous one stays, and a failed
    // visibility query counts as hidden, so doubtful geometry is not taken.
    if (auto state = ShownState::of(state_window)) shown_.insert_or_assign(window.label(), *state);
  }
  std::visit(
      [&](auto& happened) {
        using Event = std::decay_t<decltype(happened)>;
        // The branch is chosen at compile time for each event type; a type without a branch here
        // changes no record.
        if constexpr (std::is_same_v<Event, host::Moved>) {
          cache_->moved(window.label(), state_window,
                        PhysicalPosition{happened.position.x, happened.position.y});
        } else if constexpr (std::is_same_v<Event, host::Resized>) {
          cache_->resized(window.label(), state_window, from_host(happened.size));
        } else if constexpr (std::is_same_v<Event, host::CloseRequested>) {
          cache_->close_requested(window.label(), state_window);
        }
      },
      event);
}

void WindowStateService::stop(host::Application& app) {
  if (!cache_) return;
  auto file = window_state_file_path_from_environment(identifier_, file_name_);
  if (!file) return;

  // Each open window as the save is to see it: a window on screen as it is, a hidden one as it
  // last showed itself; a window never shown keeps its record as it was filled at creation.
  std::map<std::string, std::unique_ptr<WindowStateView>, std::less<>> open;
  // The adapters put in the map below hold bare references, so these shared pointers must last
  // until records_for_save has finished its queries.
  std::vector<std::shared_ptr<host::Window>> windows = app.windows();  // held while in use
  for (const auto& window : windows) {
    if (!window->exists()) continue;
    if (window->is_visible().value_or(false)) {
      open.emplace(window->label(), std::make_unique<HostStateWindow>(*window));
    } else if (auto shown = shown_.find(window->label()); shown != shown_.end()) {
      // For example, a window last seen at (300, 200) and then put away in the tray is saved at
      // (300, 200), not at the (0, 0) it would now answer. The copy answers false for visibility.
      open.emplace(window->label(), std::make_unique<ShownState>(shown->second));
    }
  }
  // A null answer means no open window for that label, and its record is returned as it stands.
  // The pointers are borrowed from the map, which outlives the call.
  auto records =
      cache_->records_for_save([&open](std::string_view label) -> const WindowStateView* {
        const auto found = open.find(label);
        return found == open.end() ? nullptr : found->second.get();
      });
  if (!records) return;  // a failed update writes nothing
  // Matters only when the text of all records exceeds 4194304 bytes (4 << 20). It looks through
  // the full window list, not the map, so a window skipped above as never shown still keeps its
  // record.
  const auto of_this_run = [&windows](std::string_view label) {
    return std::ranges::any_of(windows, [label](const auto& w) { return w->label() == label; });
  };
  // A failed save leaves the previous file whole.
  (void)save_window_state_file(*file, records_that_fit(std::move(*records), of_this_run));
}

}  // namespace kevo::desktop
