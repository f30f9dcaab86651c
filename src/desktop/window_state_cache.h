#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/window_state_file.h"
#include "desktop/window_state_rules.h"
#include "host/result.h"

namespace kevo::desktop {

struct WindowStateSettings {
  StateFlags flags{StateFlag::size, StateFlag::position, StateFlag::maximized};
  std::vector<std::string> denylist{"splash"};    // never remembered
  std::vector<std::string> skip_initial_restore;  // followed, but not restored at creation
};

enum class Tracking { off, on };

// The window-state service's memory: one record per window label, loaded at set-up, applied when
// a window is created, kept up to date from the window's events and handed out for the exit
// save. Every member may be called from any thread; the host calls them on the event loop.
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
  void moved(std::string_view label, const StateWindow& window, PhysicalPosition to);
  void resized(std::string_view label, const StateWindow& window, PhysicalSize to);
  void close_requested(std::string_view label, const StateWindow& window);

  // The window with a label, or null when none is open.
  using OpenWindow = std::function<const StateWindow*(std::string_view label)>;

  // For the exit save: updates every record whose window is open, then returns all records. The
  // first failed update fails the whole save, so nothing half-known is written.
  [[nodiscard]] Result<WindowRecords> records_for_save(const OpenWindow& open_window);

  [[nodiscard]] WindowRecords records() const;
  [[nodiscard]] const WindowStateSettings& settings() const { return settings_; }

 private:
  WindowStateSettings settings_;
  // Serialises restores; taken before the cache lock.
  std::mutex restore_mutex_;
  // Set while a restore runs. Event handlers only test it: they run on the same thread as the
  // restore when the window reports synchronously, where trying a mutex that the thread already
  // holds would be undefined.
  std::atomic<bool> restoring_{false};
  mutable std::mutex cache_mutex_;
  std::map<std::string, TrackedRecord, std::less<>> records_;
};

}  // namespace kevo::desktop
