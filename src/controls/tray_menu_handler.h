#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "controls/check_mark.h"
#include "controls/tray_action.h"

namespace kevo::host {
class Application;
}

namespace kevo::desktop {
class AutostartService;
}

namespace kevo::controls {

// Starts the interactive update check as a detached background task and
// returns at once. May be empty while no update flow is wired.
using CheckUpdates = std::function<void(host::Application&)>;

// The tray's menu-event and icon-event handlers. Main thread: activations
// are forwarded to the event loop and handled there one at a time.
class TrayMenuHandler {
 public:
  TrayMenuHandler(host::Application& app, CheckUpdates check_updates,
                  std::shared_ptr<CheckMark> mini_player, std::shared_ptr<CheckMark> autostart);

  // The activation of the entry `id`. Failures are dropped where they occur.
  void handle(std::string_view id);
  // Clicks on the icon, where the desktop reports them. The indicator
  // reports none on Linux, so there nothing calls this and the menu is the
  // only way in.
  void handle_icon_click(IconClick click);
  // True while the entry's own mark is being set from code: the activation
  // this causes is not the user's.
  [[nodiscard]] bool ignores_activation(std::string_view id) const;

 private:
  void toggle_mini_player();
  void toggle_autostart();

  host::Application& app_;
  CheckUpdates check_updates_;
  std::shared_ptr<CheckMark> mini_player_;
  std::shared_ptr<CheckMark> autostart_;
};

}  // namespace kevo::controls
