/*
 * Carries out a launch option in the running shell. The second-launch callback parses the
 * forwarded arguments and passes the action to perform_launch_action, which sends playback through
 * the supplied callback and applies window actions to main.
 */
#include "app/launch_handler.h"

#include "app/lifecycle.h"
#include "app/windows.h"
#include "host/application.h"

namespace kevo::app {

void perform_launch_action(host::Application& app, LaunchAction action,
                           const PlaybackAction& playback) {
  // May be null: the window cases test it, while playback goes ahead without it.
  auto main = app.window(kMain);
  switch (action) {
    case LaunchAction::PlayPause:
    case LaunchAction::Next:
    case LaunchAction::Previous:
      if (playback) playback(app, action);
      break;
    case LaunchAction::ToggleWindow: {
      if (!main) break;
      const auto visible = main->is_visible();
      // A failed query counts as hidden, so the toggle brings main forward.
      if (visible && *visible) {
        main->hide();
      } else {
        show_and_focus(*main);
      }
      break;
    }
    case LaunchAction::Show:
    case LaunchAction::None:
      if (main) show_and_focus(*main);
      break;
    case LaunchAction::Help:
      break;
  }
}

std::function<void(host::Application&, const std::vector<std::string>&, const std::string&)>
second_launch_handler(PlaybackAction playback) {
  // The closure owns the callback because it runs after this function returns.
  return [playback = std::move(playback)](
             host::Application& app, const std::vector<std::string>& argv, const std::string&) {
    // The second launch printed its help itself and never forwards.
    const LaunchAction action = launch_action(argv);
    if (action != LaunchAction::Help) perform_launch_action(app, action, playback);
  };
}

}  // namespace kevo::app
