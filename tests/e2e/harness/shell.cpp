/*
 * Starts the shell as a child process whose home and XDG directories all lie in one directory,
 * given or temporary, and finds its windows by pid and label. A temporary home is declared before
 * process_, so it outlives the child.
 */
#include "shell.h"

#include <filesystem>

#include "wait.h"

namespace kevo::e2e {

Shell::Shell(Options options) {
  if (options.home) {
    home_ = *options.home;
  } else {
    own_home_ = std::make_unique<TempDir>();
    home_ = own_home_->path();
  }
  std::filesystem::create_directories(home_ + "/.config");
  Process::Options p;
  p.args = options.args;
  p.env = {{"HOME", home_},
           {"XDG_CONFIG_HOME", home_ + "/.config"},
           {"XDG_DATA_HOME", home_ + "/.local/share"},
           {"XDG_CACHE_HOME", home_ + "/.cache"},
           {"XDG_RUNTIME_DIR", home_},
           // GTK and WebKit keep allocations for the life of the process;
           // leak reports at exit would only list theirs.
           {"ASAN_OPTIONS", "detect_leaks=0"},
           {"NO_AT_BRIDGE", "1"},
           {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  // Applied after the defaults above, so a test can override them.
  for (auto& [k, v] : options.env) p.env[k] = v;
  // The child unsets these before it sets p.env, so a name in both stays set.
  p.unset_env = options.unset_env;
  p.cwd = options.cwd;
  process_ = std::make_unique<Process>(options.binary, std::move(p));
}

std::optional<Window> Shell::wait_window(X11& x, const std::string& label,
                                         std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  wait_until(
      [&] {
        found = x.find(pid(), label);
        return found.has_value();
      },
      timeout);
  return found;
}

}  // namespace kevo::e2e
