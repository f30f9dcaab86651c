#include "controls/shortcut_handler.h"

#include "host/application.h"
#include "host/main_thread.h"
#include "host/page_bridge.h"

namespace kevo::controls {

void handle_shortcut(host::Application& app, const ShortcutTargets& targets, const Shortcut& fired,
                     ShortcutState state) {
  if (state == ShortcutState::Released) return;
  auto main = app.window(targets.main_label);
  if (!main) return;
  const auto shortcut = find_app_shortcut(fired);
  if (!shortcut) return;
  switch (*shortcut) {
    case AppShortcut::PlayPause:
      host::bridge::call_bridge(*main, host::bridge::kTogglePlay);
      break;
    case AppShortcut::NextTrack:
      host::bridge::call_bridge(*main, host::bridge::kNext);
      break;
    case AppShortcut::PreviousTrack:
      host::bridge::call_bridge(*main, host::bridge::kPrev);
      break;
    case AppShortcut::ToggleMainWindow:
      // Decided on the event loop, where the answer is at hand. Waiting here for the loop to
      // answer would hold the listener while an exit on the loop waits to join it.
      host::post_to_main(
          [weak = std::weak_ptr<host::Window>(main), show_and_focus = targets.show_and_focus] {
            const auto window = weak.lock();
            if (!window) return;
            // A failed query counts as hidden, so the key brings the window forward.
            const auto visible = window->is_visible();
            if (visible && *visible) {
              (void)window->hide();
            } else if (show_and_focus) {
              show_and_focus(*window);
            }
          });
      break;
  }
}

}  // namespace kevo::controls
