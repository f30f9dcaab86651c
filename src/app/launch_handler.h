#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"

namespace kevo::host {
class Application;
}

namespace kevo::app {

// Carries a playback action (play-pause, next, previous) to the page. Any
// thread.
using PlaybackAction = std::function<void(host::Application&, LaunchAction)>;

// Performs `action` in this shell: playback through `playback`, the window
// actions on main. None brings main forward, as a plain launch does.
void perform_launch_action(host::Application& app, LaunchAction action,
                           const PlaybackAction& playback);

// The second-launch callback: the forwarded action is performed without
// bringing main forward (except --show); a launch without one of our
// options brings main forward, whatever else it carries.
[[nodiscard]] std::function<void(host::Application&, const std::vector<std::string>&,
                                 const std::string&)>
second_launch_handler(PlaybackAction playback);

}  // namespace kevo::app
