#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/lifecycle.h"
#include "base/result.h"

namespace kevo::host {
class Application;
class Window;
}  // namespace kevo::host

namespace kevo::app {

// Builds the tray once the windows exist. It attaches the mini-player's
// close handler itself (the handler holds the tray's mini-player mark), and
// the main window's (hiding main is safe only while a tray is shown).
using TrayBuilder = std::function<Result<void>(host::Application&, host::Window& mini_player)>;

struct SetupSteps {
  std::string shell_url;
  SilentCheck silent_check;
  TrayBuilder build_tray;
};

// The setup step: splash, main (with its page-load hook and close handler),
// mini-player, then the tray. The first failure ends it; nothing created
// before is undone.
[[nodiscard]] Result<void> set_up(host::Application& app, const SetupSteps& steps);

}  // namespace kevo::app
