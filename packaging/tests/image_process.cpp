/*
 * Observes processes and mounts from outside by reading /proc afresh on each call, keeping no
 * state between calls. The lookups by process id are the base: running filters all processes
 * through exe_of and alive, and wait_child polls children_of and name_of. A process can end
 * between two reads, so results are snapshots and a vanished one has to read as empty.
 */
#include "image_process.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/process.h"
#include "harness/wait.h"

namespace kevo::image {

namespace fs = std::filesystem;

namespace {

std::string proc(pid_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

std::string link_of(pid_t pid, const char* entry) {
  std::error_code error;
  auto target = fs::read_symlink(proc(pid, entry), error);
  return error ? std::string() : target.string();
}

}  // namespace

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  // The kernel lists a child under the thread that created it, so the lists of all threads are
  // joined. With the error code, a process that has gone gives an empty loop instead of an
  // exception.
  for (const auto& task : fs::directory_iterator(proc(pid, "task"), error)) {
    std::istringstream in(e2e::read_file(task.path() / "children"));
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

std::string name_of(pid_t pid) {
  std::string name = e2e::read_file(proc(pid, "comm"));
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::string exe_of(pid_t pid) {
  return link_of(pid, "exe");
}

std::string cwd_of(pid_t pid) {
  return link_of(pid, "cwd");
}

std::map<std::string, std::string> environment_of(pid_t pid) {
  std::map<std::string, std::string> environment;
  std::istringstream in(e2e::read_file(proc(pid, "environ")));
  // Entries end in NUL, not newline. Only the first '=' splits, so "A=b=c" gives A the value
  // "b=c".
  for (std::string entry; std::getline(in, entry, '\0');) {
    const auto eq = entry.find('=');
    if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return environment;
}

bool alive(pid_t pid) {
  // A zombie has ended already; only its parent's wait is missing.
  const std::string stat = e2e::read_file(proc(pid, "stat"));
  // The name in parentheses may itself hold spaces and parentheses, so the last ')' counts: in "42
  // (a) b) Z 1" the state is the Z two places after it.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Once the file at path is deleted or replaced by a rename, the kernel appends " (deleted)" to the
// link of processes started from it, and they no longer match.
std::vector<pid_t> running(const std::string& path) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Skips entries such as "self" and "meminfo", which std::stoi could not convert.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (exe_of(pid) == path && alive(pid)) found.push_back(pid);
  }
  return found;
}

// The name must be given as the kernel cuts it, to 15 characters at most. The wait's own result is
// not needed: after 60 seconds without a match, found is still empty. If several children match in
// one pass, the last one listed wins.
std::optional<pid_t> wait_child(pid_t parent, const std::string& name) {
  std::optional<pid_t> found;
  e2e::wait_until(
      [&] {
        for (pid_t child : children_of(parent)) {
          if (name_of(child) == name) found = child;
        }
        return found.has_value();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(50));
  return found;
}

std::vector<std::string> entries_with_prefix(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(prefix)) found.push_back(name);
  }
  return found;
}

std::vector<std::string> mounts_below(const std::string& dir) {
  std::vector<std::string> found;
  std::istringstream in(e2e::read_file("/proc/self/mounts"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string source, target;
    fields >> source >> target;
    // The added slash leaves out dir itself and siblings: "/tmp/a" does not match "/tmp/ab".
    if (target.starts_with(dir + "/")) found.push_back(target);
  }
  return found;
}

}  // namespace kevo::image
