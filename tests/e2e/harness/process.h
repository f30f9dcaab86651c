#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kevo::e2e {

// A child process with its output captured to files.
class Process {
 public:
  struct Options {
    std::vector<std::string> args;           // without the program
    std::map<std::string, std::string> env;  // set on top of this process's environment
    std::vector<std::string> unset_env;
    std::optional<std::string> cwd;
    std::optional<std::string> argv0;
  };

  Process(std::string program, Options options);
  ~Process();  // kills the process group if still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] bool running();
  // The exit status (or 128 + signal), once the process has ended.
  [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  void signal(int sig);
  [[nodiscard]] std::string stdout_text() const;
  [[nodiscard]] std::string stderr_text() const;

 private:
  std::string out_path_;
  std::string err_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A temporary directory removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

[[nodiscard]] std::string read_file(const std::string& path);

}  // namespace kevo::e2e
