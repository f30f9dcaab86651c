/*
 * Records how the process was started and starts other programs with a corrected session bus
 * address. spawn_detached passes the current environment through child_environment before handing
 * it to posix_spawn.
 */
#include "host/launch_info.h"

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "host/session_bus_address.h"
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

std::vector<std::string> child_environment(const char* const* environment,
                                           const std::optional<std::string>& session_bus_address) {
  constexpr std::string_view kBus = "DBUS_SESSION_BUS_ADDRESS=";
  std::vector<std::string> result;
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    // Existing entries go even when no address replaces them, so a child cannot inherit the
    // current one. The prefix includes "=", so a longer name such as DBUS_SESSION_BUS_ADDRESS_X is
    // kept.
    if (!std::string_view(*entry).starts_with(kBus)) result.emplace_back(*entry);
  }
  if (session_bus_address) result.push_back(std::string(kBus) + *session_bus_address);
  return result;
}

bool spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // envp points into these strings, so they must stay alive and unchanged until posix_spawn
  // returns.
  auto environment = child_environment(environ, real_session_bus_address());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // The new process is not waited for: this one ends right after.
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0;
}

}  // namespace kevo::host
