#pragma once

// What the start-up benchmarks read off the desktop and /proc (client windows
// by process, their roles and whether they are viewable, and process trees)
// and how they start what they measure.

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kevo::bench {

inline int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;
}

inline std::optional<long> cardinal(Display* d, Window w, const char* name) {
  Atom atom = XInternAtom(d, name, False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success ||
      !data || count == 0) {
    if (data) XFree(data);
    return std::nullopt;
  }
  long value = *reinterpret_cast<long*>(data);
  XFree(data);
  return value;
}

inline std::string text(Display* d, Window w, const char* name) {
  Atom atom = XInternAtom(d, name, False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom, 0, 256, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success ||
      !data) {
    return {};
  }
  std::string value(reinterpret_cast<char*>(data));
  XFree(data);
  return value;
}

inline std::set<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid;
    rest >> state >> ppid;
    parent[std::stoi(name)] = ppid;
  }
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : parent) {
      if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
    }
  }
  return tree;
}

// Roles of the viewable client windows of the processes in `pids`.
inline std::vector<std::string> viewable_roles(Display* d, const std::set<pid_t>& pids) {
  std::vector<std::string> roles;
  std::function<void(Window)> walk = [&](Window w) {
    if (auto pid = cardinal(d, w, "_NET_WM_PID"); pid && pids.contains(static_cast<pid_t>(*pid))) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
        roles.push_back(text(d, w, "WM_WINDOW_ROLE"));
      }
      return;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) walk(children[i]);
    if (children) XFree(children);
  };
  walk(DefaultRootWindow(d));
  return roles;
}

using Variable = std::pair<std::string, std::string>;

// Starts `argv` in a process group of its own, with HOME and the XDG folders
// in `home`, made anew: what a first start on a fresh account sees. `extra`
// is set in its environment as well.
inline pid_t start_in_fresh_home(const std::vector<std::string>& argv, const std::string& home,
                                 const std::optional<Variable>& extra = std::nullopt) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/.config");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    if (extra) setenv(extra->first.c_str(), extra->second.c_str(), 1);
    setpgid(0, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Kills the process group of `pid` and waits until its last process is gone:
// until then it may hold the single-instance name, and the next start would
// hand over to it.
inline void end_group(pid_t pid) {
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  for (int i = 0; i < 500 && kill(-pid, 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The demo page server on 127.0.0.1:`port`, serving `site` and appending the
// pages' reports to `reports`.
inline pid_t start_page_server(const std::string& server, const std::string& site, int port,
                               const std::string& reports) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(server.c_str(), server.c_str(), "--port", std::to_string(port).c_str(), "--root",
          site.c_str(), "--report-log", reports.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace kevo::bench
