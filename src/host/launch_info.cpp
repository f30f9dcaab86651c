#include "host/launch_info.h"

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

#include "system/program_path.h"

extern char** environ;

namespace kevo::host {

std::optional<std::string> LaunchInfo::program_file() const {
  if (appimage) return appimage;
  return executable;
}

LaunchInfo capture_launch_info(int argc, char** argv) {
  LaunchInfo info;
  // A null argument becomes an empty string, so positions and count stay as given.
  for (int i = 0; i < argc; ++i) info.argv.emplace_back(argv[i] ? argv[i] : "");
  if (const char* appimage = std::getenv("APPIMAGE")) info.appimage = appimage;
  if (auto executable = system::running_executable()) info.executable = *executable;
  return info;
}

bool spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The new process is not waited for: this one ends right after.
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace kevo::host
