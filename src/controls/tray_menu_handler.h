#pragma once

#include <memory>
#include <string_view>

#include "controls/check_mark.h"
#include "controls/tray.h"

namespace kevo::controls {

// The tray's menu-event handler. Main thread: activations are forwarded to
// the event loop and handled there one at a time.
class TrayMenuHandler {
 public:
  TrayMenuHandler(host::Application& app, std::shared_ptr<const TrayLinks> links,
                  std::shared_ptr<CheckMark> mini_player, std::shared_ptr<CheckMark> autostart);

  // The activation of the entry `id`. Failures are dropped where they occur.
  void handle(std::string_view id);
  // True while the entry's own mark is being set from code: the activation
  // this causes is not the user's.
  [[nodiscard]] bool ignores_activation(std::string_view id) const;

 private:
  host::Application& app_;
  std::shared_ptr<const TrayLinks> links_;
  std::shared_ptr<CheckMark> mini_player_;
  std::shared_ptr<CheckMark> autostart_;
};

}  // namespace kevo::controls
