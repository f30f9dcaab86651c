#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "x11.h"

namespace kevo::e2e {

// One run of the shell under test, with a home and XDG directories of its
// own so no state leaks between cases.
class Shell {
 public:
  struct Options {
    std::string binary;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::vector<std::string> unset_env;
    std::optional<std::string> cwd;
    // A home shared with an earlier run (window state, autostart).
    std::optional<std::string> home;
  };

  explicit Shell(Options options);

  [[nodiscard]] Process& process() { return *process_; }
  [[nodiscard]] pid_t pid() const { return process_->pid(); }
  [[nodiscard]] const std::string& home() const { return home_; }
  // The managed X window of the window labelled `label`, once it exists.
  [[nodiscard]] std::optional<Window> wait_window(
      X11& x, const std::string& label,
      std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  std::unique_ptr<TempDir> own_home_;
  std::string home_;
  std::unique_ptr<Process> process_;
};

}  // namespace kevo::e2e
