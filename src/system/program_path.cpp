/*
 * Finds the file to start this program from, taking a given image path as it stands and otherwise
 * asking procfs.
 */
#include "system/program_path.h"

#include <filesystem>
#include <system_error>

namespace kevo::system {

Result<std::string> running_executable() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  return executable.string();
}

Result<std::string> program_path(const char* image) {
  // An empty but non-null `image` is returned unchanged.
  if (image != nullptr) return std::string(image);
  return running_executable();
}

}  // namespace kevo::system
