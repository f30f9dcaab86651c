#include "app/lifecycle.h"

#include "app/windows.h"
#include "host/application.h"

namespace kevo::app {

void show_and_focus(host::Window& window) {
  window.show();
  window.focus();
}

host::PageLoadHook page_load_hook(std::shared_ptr<host::Window> splash, host::Application& app,
                                  SilentCheck check) {
  // No once-only guard: every finished document (a reload, a navigation)
  // hands over again and starts another silent check.
  return [splash = std::move(splash), &app, check = std::move(check)](
             host::Window& main, host::PageLoad kind, const std::string&) {
    if (kind != host::PageLoad::Finished) return;
    show_and_focus(main);
    if (splash) splash->close();
    if (check) check(app);
  };
}

void hide_on_close(host::Window& window) {
  hide_and_clear_mark_on_close(window, {});
}

void hide_or_exit_on_close(host::Window& window, host::Application& app, HideAllowed hide_allowed) {
  window.on_event(
      [&app, hide_allowed = std::move(hide_allowed)](host::Window& w, host::WindowEvent& event) {
        if (auto* close = std::get_if<host::CloseRequested>(&event)) {
          // Refused either way: the window stays whole through the exit steps.
          close->refuse();
          if (!hide_allowed || hide_allowed()) {
            w.hide();
          } else {
            app.exit(0);
          }
        }
      });
}

void hide_and_clear_mark_on_close(host::Window& window, VisibilityMark mark) {
  window.on_event([mark = std::move(mark)](host::Window& w, host::WindowEvent& event) {
    if (auto* close = std::get_if<host::CloseRequested>(&event)) {
      close->refuse();
      w.hide();
      if (mark) mark(false);
    }
  });
}

}  // namespace kevo::app
