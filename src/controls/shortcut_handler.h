#pragma once

#include <functional>
#include <string>

#include "controls/shortcut.h"
#include "controls/shortcut_matcher.h"

namespace kevo::host {
class Application;
class Window;
}  // namespace kevo::host

namespace kevo::controls {

// The window the keys drive and how it is brought forward; main.cpp fills it
// in, so the shortcuts link none of the parts that own the windows.
struct ShortcutTargets {
  std::string main_label;
  // Makes a window visible, then gives it the focus. Runs on the event loop.
  std::function<void(host::Window&)> show_and_focus;
};

// What the four shortcuts do. Runs on the shortcut service's thread: presses
// only; the media keys become bridge calls in the main window and Ctrl+Alt+V
// hides a visible main window or shows and focuses a hidden one. Failures are
// dropped.
void handle_shortcut(host::Application& app, const ShortcutTargets& targets, const Shortcut& fired,
                     ShortcutState state);

}  // namespace kevo::controls
