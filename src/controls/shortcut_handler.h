#pragma once

#include "controls/shortcut.h"
#include "controls/shortcut_matcher.h"

namespace kevo::host {
class Application;
}

namespace kevo::controls {

// What the four shortcuts do. Runs on the shortcut service's thread: presses
// only; the media keys become bridge calls in the main window and Ctrl+Alt+V
// hides a visible main window or shows and focuses a hidden one. Failures are
// dropped.
void handle_shortcut(host::Application& app, const Shortcut& fired, ShortcutState state);

}  // namespace kevo::controls
