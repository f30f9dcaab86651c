#pragma once

#include <string>
#include <vector>

namespace kevo::test {

struct CommandResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;    // standard output and standard error together
};

// Runs a program (looked up in PATH) with standard input from /dev/null.
[[nodiscard]] CommandResult run_command(const std::vector<std::string>& argv);

}  // namespace kevo::test
