#include "controls/shortcut_handler.h"

#include "app/lifecycle.h"
#include "app/windows.h"
#include "bridge/bridge_script.h"
#include "bridge/call_bridge.h"
#include "host/application.h"

namespace kevo::controls {

void handle_shortcut(host::Application& app, const Shortcut& fired, ShortcutState state) {
  if (state == ShortcutState::Released) return;
  auto main = app.window(app::kMain);
  if (!main) return;
  const auto shortcut = find_app_shortcut(fired);
  if (!shortcut) return;
  switch (*shortcut) {
    case AppShortcut::PlayPause:
      bridge::call_bridge(*main, bridge::kTogglePlay);
      break;
    case AppShortcut::NextTrack:
      bridge::call_bridge(*main, bridge::kNext);
      break;
    case AppShortcut::PreviousTrack:
      bridge::call_bridge(*main, bridge::kPrev);
      break;
    case AppShortcut::ToggleMainWindow: {
      // The one call that waits: the event loop answers it. A failed query
      // counts as hidden, so the key brings the window forward.
      const auto visible = main->is_visible();
      if (visible && *visible) {
        (void)main->hide();
      } else {
        app::show_and_focus(*main);
      }
      break;
    }
  }
}

}  // namespace kevo::controls
