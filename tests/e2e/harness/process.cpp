/*
 * Starts a program in its own process group, with empty input and its output sent to two files in
 * /tmp, so a test can read the text so far at any moment without draining a pipe. The child is
 * reaped in wait_exit, which stores the result in status_; running and signal check that first,
 * because a reaped pid no longer names this child.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kevo::e2e {

TempDir::TempDir() {
  std::string pattern = "/tmp/kevo-e2e.XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that does not exist yet gives an empty string, so callers can poll for its text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Process::Process(std::string program, Options options) {
  static int counter = 0;
  const std::string base =
      "/tmp/kevo-proc-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  out_path_ = base + ".out";
  err_path_ = base + ".err";

  std::vector<std::string> argv_text;
  argv_text.push_back(options.argv0.value_or(program));
  for (auto& a : options.args) argv_text.push_back(a);
  std::vector<char*> argv;
  // These point into argv_text, so it must be complete by now: growing it could move the strings.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Parent and child both set the group, so it exists whichever runs first and kill(-pid_)
    // reaches the descendants in it.
    setpgid(0, 0);
    for (const auto& name : options.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (options.cwd && chdir(options.cwd->c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; wait_exit then reports 127, as a shell would.
    _exit(127);
  }
  setpgid(pid_, pid_);
}

Process::~Process() {
  if (!status_ && pid_ > 0) {
    kill(-pid_, SIGKILL);
    (void)wait_exit(std::chrono::seconds(5));
  }
  // Whatever the process group left behind (web processes) goes too.
  if (pid_ > 0) kill(-pid_, SIGKILL);
  unlink(out_path_.c_str());
  unlink(err_path_.c_str());
}

bool Process::running() {
  if (status_) return false;
  return !wait_exit(std::chrono::milliseconds(0)).has_value();
}

std::optional<int> Process::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A child ended by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // Checked after waitpid, so the zero timeout of running() still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Process::signal(int sig) {
  if (!status_ && pid_ > 0) kill(pid_, sig);
}

std::string Process::stdout_text() const {
  return read_file(out_path_);
}
std::string Process::stderr_text() const {
  return read_file(err_path_);
}

}  // namespace kevo::e2e
