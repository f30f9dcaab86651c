#include "controls/shortcut_service.h"

#include <cstdio>
#include <string>

#include "controls/shortcut_listener.h"
#include "host/application.h"
#include "host/main_thread.h"
#include "host/page_bridge.h"
#include "host/window.h"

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
              window->hide();
            } else if (show_and_focus) {
              show_and_focus(*window);
            }
          });
      break;
  }
}

namespace {

// "Ctrl+Alt+KeyV", "MediaTrackNext": how a failure names its shortcut.
std::string describe(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers.has(Modifier::Control)) text += "Ctrl+";
  if (shortcut.modifiers.has(Modifier::Alt)) text += "Alt+";
  if (shortcut.modifiers.has(Modifier::Shift)) text += "Shift+";
  if (shortcut.modifiers.has(Modifier::Super)) text += "Super+";
  return text + shortcut.code;
}

}  // namespace

ShortcutService::ShortcutService(ShortcutTargets targets) : targets_(std::move(targets)) {}
ShortcutService::~ShortcutService() = default;

Result<host::Startup> ShortcutService::start(host::Application& app) {
  listener_ =
      std::make_unique<ShortcutListener>([&app, this](const Shortcut& fired, ShortcutState state) {
        handle_shortcut(app, targets_, fired, state);
      });
  // Each shortcut on its own: a media key that another program holds must
  // not take Ctrl+Alt+V (or the other keys) away, nor stop the shell.
  for (const Shortcut& shortcut : app_shortcuts()) {
    if (auto added = listener_->add(shortcut); !added) {
      std::fprintf(stderr, "KevoMusic: the global shortcut %s is not available: %s\n",
                   describe(shortcut).c_str(), added.error().text.c_str());
    }
  }
  return host::Startup::Continue;
}

void ShortcutService::stop(host::Application&) {
  if (listener_) listener_->stop();
}

}  // namespace kevo::controls
