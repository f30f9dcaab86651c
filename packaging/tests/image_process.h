#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kevo::image {

// What /proc tells about a running process. Every read of a process that
// has gone gives an empty result.

[[nodiscard]] std::vector<pid_t> children_of(pid_t pid);
[[nodiscard]] std::string name_of(pid_t pid);  // the kernel's short name (comm)
[[nodiscard]] std::string exe_of(pid_t pid);
[[nodiscard]] std::string cwd_of(pid_t pid);
[[nodiscard]] std::map<std::string, std::string> environment_of(pid_t pid);
[[nodiscard]] bool alive(pid_t pid);

// Processes whose executable is `path` (an image being run is its own
// runtime's executable).
[[nodiscard]] std::vector<pid_t> running(const std::string& path);

// The child of `parent` called `name`, once there is one.
[[nodiscard]] std::optional<pid_t> wait_child(pid_t parent, const std::string& name);

// Entries of `dir` whose names start with `prefix`, and mount points below `dir`.
[[nodiscard]] std::vector<std::string> entries_with_prefix(const std::string& dir,
                                                           const std::string& prefix);
[[nodiscard]] std::vector<std::string> mounts_below(const std::string& dir);

}  // namespace kevo::image
