#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kevo::host {

// One variable of the environment a launched program gets: set to `value`,
// or removed when there is none.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
};

// How this process was started, captured once before anything changes it.
struct LaunchInfo {
  std::vector<std::string> argv;          // all arguments, program name first
  std::optional<std::string> appimage;    // APPIMAGE at start, when set
  std::optional<std::string> executable;  // the running executable's path

  // The file a restart starts: the application image when the program runs
  // from one, else the executable.
  [[nodiscard]] std::optional<std::string> program_file() const;
};

[[nodiscard]] LaunchInfo capture_launch_info(int argc, char** argv);

// Starts `program` with `args` (without the program name) and the current
// environment, without waiting for it. Returns false when it could not start.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace kevo::host
