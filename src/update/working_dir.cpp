#include "update/working_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "update/os_error.h"

namespace kevo::update {
namespace {

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> passwd_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

bool is_absolute(const std::optional<std::string>& value) {
  return value && !value->empty() && value->front() == '/';
}

}  // namespace

WorkingDirInputs WorkingDirInputs::from_environment() {
  WorkingDirInputs inputs{environment_value("TMPDIR"), environment_value("XDG_CACHE_HOME"),
                          environment_value("HOME")};
  if (!inputs.home) inputs.home = passwd_home();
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
  if (is_absolute(inputs.xdg_cache_home)) {
    candidates.emplace_back(*inputs.xdg_cache_home);
  } else if (is_absolute(inputs.home)) {
    candidates.emplace_back(std::filesystem::path(*inputs.home) / ".cache");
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
