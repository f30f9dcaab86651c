#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/window.h"

namespace kevo::host {
class Application;
}

namespace kevo::app {

// Post show, then focus. Brings the main window forward for the page-load
// hook, a second launch, the tray and the toggle shortcut.
void show_and_focus(host::Window& window);

// Starts the silent update check after a finished load (wired by the
// update service; may be empty).
using SilentCheck = std::function<void(host::Application&)>;

// The main window's page-load hook: on every finished load, show and focus
// main, close the splash window and start a silent update check.
[[nodiscard]] host::PageLoadHook page_load_hook(std::shared_ptr<host::Window> splash,
                                                host::Application& app, SilentCheck check);

// Refuses the window's close and hides it instead.
void hide_on_close(host::Window& window);

// Whether hiding the main window leaves a way back to it (a tray icon).
using HideAllowed = std::function<bool()>;

// Refuses the main window's close; hides it while `hide_allowed` answers
// true, and otherwise asks `app` to exit with status 0, so that a desktop
// that shows no tray never leaves the user with a running shell and no
// window to reach it by.
void hide_or_exit_on_close(host::Window& window, host::Application& app, HideAllowed hide_allowed);

// Anything that must follow the mini-player's visibility (the tray's mark).
using VisibilityMark = std::function<void(bool shown)>;

// Refuses the mini-player's close, hides it and clears the mark.
void hide_and_clear_mark_on_close(host::Window& window, VisibilityMark mark);

}  // namespace kevo::app
