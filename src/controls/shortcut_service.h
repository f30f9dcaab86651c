#pragma once

#include <memory>
#include <string_view>

#include "controls/shortcut_handler.h"
#include "host/service.h"

namespace kevo::controls {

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
