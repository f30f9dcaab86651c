#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/window_state_file.h"
#include "desktop/window_state_rules.h"
#include "base/result.h"

namespace kevo::desktop {

struct WindowStateSettings {
  StateFlags flags{StateFlag::size, StateFlag::position, StateFlag::maximized};
  std::vector<std::string> denylist{"splash"};    // never remembered
  std::vector<std::string> skip_initial_restore;  // followed, but not restored at creation
};

enum class Tracking { off, on };

// The window-state service's memory: one record per window label, loaded at set-up, applied when
// a window is created, kept up to date from the window's events and handed out for the exit
// save. The host calls every member from its hooks, all on the main thread, so it holds no lock.
class WindowStateCache {
 public:
  explicit WindowStateCache(WindowRecords loaded, WindowStateSettings settings = {});

  // A window was created: restores it (a failure is ignored), makes sure it has a record and
  // tells whether its events are to be followed (not for a denied label).
  [[nodiscard]] Tracking window_created(const std::string& label, StateWindow& window);

  // Applies the label's saved record, or, when there is none or it is the default record, fills
  // one from the window. Move and resize events that arrive meanwhile are not recorded.
  [[nodiscard]] Result<> restore(const std::string& label, StateWindow& window);

  // The window's events. `window` is asked whether it is maximised or minimised.
  void moved(std::string_view label, const WindowStateView& window, PhysicalPosition to);
  void resized(std::string_view label, const WindowStateView& window, PhysicalSize to);
  void close_requested(std::string_view label, const WindowStateView& window);

  // The window with a label, or null when none is open.
  using OpenWindow = std::function<const WindowStateView*(std::string_view label)>;

  // For the exit save: updates every record whose window is open, then returns all records. The
  // first failed update fails the whole save, so nothing half-known is written.
  [[nodiscard]] Result<WindowRecords> records_for_save(const OpenWindow& open_window);

  [[nodiscard]] WindowRecords records() const;

 private:
  WindowStateSettings settings_;
  // Set while a restore runs: a window that reports the restore's own moves at once calls the
  // event members from inside it.
  bool restoring_ = false;
  std::map<std::string, TrackedRecord, std::less<>> records_;
};

}  // namespace kevo::desktop
