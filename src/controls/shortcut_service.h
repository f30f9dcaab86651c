#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "controls/shortcut.h"
#include "controls/shortcut_matcher.h"
#include "host/service.h"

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

class ShortcutListener;

// The global shortcut service: the four shortcuts as X key grabs, listened
// for on a thread of its own. A shortcut that cannot be registered does not
// stop the others or the start-up; each failure is written once to stderr.
class ShortcutService final : public host::Service {
 public:
  explicit ShortcutService(ShortcutTargets targets);
  ~ShortcutService() override;

  [[nodiscard]] std::string_view name() const override { return "global-shortcut"; }
  [[nodiscard]] Result<host::Startup> start(host::Application& app) override;
  void stop(host::Application& app) override;

 private:
  ShortcutTargets targets_;
  std::unique_ptr<ShortcutListener> listener_;
};

}  // namespace kevo::controls
