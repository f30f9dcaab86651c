#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "desktop/window_state_cache.h"
#include "host/service.h"

namespace kevo::desktop {

// Remembers the size, position and maximised state of the shell's windows across runs: loads
// the window-state file at start, restores each window as it is created, follows its moves and
// resizes, and writes the file again when the application exits. No failure of it is shown or
// stops the shell: a missing or corrupt file means nothing is remembered, a failed save keeps
// the previous file.
class WindowStateService final : public host::Service {
 public:
  explicit WindowStateService(WindowStateSettings settings = {},
                              std::string file_name = std::string(window_state_file_name));

  [[nodiscard]] std::string_view name() const override { return "window-state"; }
  [[nodiscard]] Result<host::Startup> start(host::Application& app) override;
  void window_created(host::Window& window) override;
  void window_event(host::Window& window, host::WindowEvent& event) override;
  void stop(host::Application& app) override;

 private:
  WindowStateSettings settings_;
  std::string file_name_;
  std::string identifier_;
  std::unique_ptr<WindowStateCache> cache_;
  // Labels whose events are followed; the hooks all run on the main thread.
  std::set<std::string, std::less<>> tracked_;
  // What each tracked window showed at its last move or resize on screen.
  std::map<std::string, ShownState, std::less<>> shown_;
};

}  // namespace kevo::desktop
