#include "controls/shortcut_service.h"

#include <cstdio>
#include <string>

#include "controls/shortcut_listener.h"
#include "host/application.h"

namespace kevo::controls {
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
