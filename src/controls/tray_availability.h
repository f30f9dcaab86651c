#pragma once

#include <memory>
#include <optional>
#include <string>

#include "controls/status_notifier_host_watch.h"

namespace kevo::controls {

// Whether the desktop can show the tray icon right now: an indicator
// library was loaded, and a StatusNotifier host is registered or an XEmbed
// tray manages the display. Main thread.
class TrayAvailability {
 public:
  enum class Library { Loaded, Missing };
  TrayAvailability(Library library, std::string product_name);

  // The indicator reported a connection change: read the watcher again.
  void refresh();
  // Why no tray can be shown now, or nothing when one can.
  [[nodiscard]] std::optional<std::string> missing_reason() const;
  // For the main window's close: true when hiding leaves a way back.
  // Otherwise the reason is written to standard error, the first time only.
  [[nodiscard]] bool hide_allowed();

 private:
  Library library_;
  std::string product_name_;
  std::unique_ptr<StatusNotifierHostWatch> watch_;
  bool told_ = false;
};

}  // namespace kevo::controls
