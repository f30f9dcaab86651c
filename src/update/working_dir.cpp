#include "update/working_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system/user_directories.h"
#include "update/os_error.h"

namespace kevo::update {
namespace {

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

const char* c_str_or_null(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}

}  // namespace

WorkingDirInputs WorkingDirInputs::from_environment() {
  WorkingDirInputs inputs{environment_value("TMPDIR"), environment_value("XDG_CACHE_HOME"),
                          environment_value("HOME")};
  if (!inputs.home) {
    if (auto home = system::user_database_home()) inputs.home = home->string();
  }
  return inputs;
}

std::filesystem::path containing_folder(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

std::vector<std::filesystem::path> working_dir_candidates(const WorkingDirInputs& inputs,
                                                          const std::filesystem::path& image) {
  std::vector<std::filesystem::path> candidates;
  candidates.emplace_back(inputs.tmpdir && !inputs.tmpdir->empty() ? *inputs.tmpdir : "/tmp");
  // Only an absolute home folder counts: a relative one would put the cache below wherever the
  // process happens to run.
  const bool home_is_absolute = system::absolute_directory(c_str_or_null(inputs.home)).has_value();
  if (auto cache =
          system::base_directory(system::BaseDirectory::Cache, c_str_or_null(inputs.xdg_cache_home),
                                 home_is_absolute ? inputs.home->c_str() : nullptr)) {
    candidates.push_back(*cache);
  }
  candidates.push_back(containing_folder(image));
  return candidates;
}

WorkingDir::WorkingDir(WorkingDir&& other) noexcept
    : path_(std::move(other.path_)), cleanup_(other.cleanup_) {
  other.path_.clear();
}

WorkingDir::~WorkingDir() {
  if (path_.empty() || cleanup_ == Cleanup::Keep) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Result<WorkingDir> create_working_dir(std::span<const std::filesystem::path> candidates,
                                      const MountLocation& image) {
  for (const auto& parent : candidates) {
    std::string name = (parent / (std::string(kWorkingDirPrefix) + "XXXXXX")).string();
    // mkdtemp picks six random letters and digits and creates the directory
    // with mode 0700, so it is never readable by others, not even briefly.
    if (::mkdtemp(name.data()) == nullptr) return fail_errno();
    WorkingDir dir{std::filesystem::path(name)};
    auto status = file_status(dir.path());
    if (!status) return std::unexpected(status.error());
    if (!status->location.same_mount(image)) continue;  // dropping `dir` removes it
    // mkdtemp's mode is masked by the umask; the directory must stay usable.
    if (::chmod(name.c_str(), 0700) != 0) return fail_errno();
    return dir;
  }
  return fail("temp directory is not on the same mount point as the AppImage");
}

}  // namespace kevo::update
