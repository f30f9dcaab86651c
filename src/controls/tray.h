#pragma once

#include "app/setup.h"
#include "controls/tray_menu_handler.h"

namespace kevo::controls {

// The tray for the setup step: the menu entries in their creation order,
// the mini-player's close handler (it holds the mini-player mark), the menu,
// then the indicator with the application's icon. The main window's close
// handler is attached here too, because hiding it needs a tray to come back
// through: where the desktop shows no tray, a close ends the application.
// Without an indicator library the shell runs without a tray and says so
// once on standard error. The tray is kept alive by the application.
[[nodiscard]] app::TrayBuilder tray_builder(CheckUpdates check_updates);

}  // namespace kevo::controls
