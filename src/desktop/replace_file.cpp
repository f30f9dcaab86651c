#include "desktop/replace_file.h"

#include "desktop/file_error.h"
#include "system/unique_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace kevo::desktop {
namespace {

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A hidden name that never ends like the target, so a folder scanner looking for "*.desktop" or
// "*.json" never picks up a half-written file.
std::filesystem::path temporary_name(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  return file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) +
                               "-" + std::to_string(counter++) + ".tmp");
}

// The process id in a temporary name made for `file`, or nullopt for any other name.
std::optional<pid_t> temporary_owner(std::string_view name, const std::filesystem::path& file) {
  const std::string prefix = "." + file.filename().string() + ".";
  constexpr std::string_view suffix = ".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  name.remove_suffix(suffix.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto all_digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!all_digits(name.substr(0, dash)) || !all_digits(name.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc{} || pid <= 0) return std::nullopt;
  return pid;
}

// EPERM means the process exists under another user: not ours, but not gone either.
bool process_runs(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const auto owner = temporary_owner(name, file);
    if (!owner || process_runs(*owner)) continue;
    struct stat status {};
    // Only files replace_file could have made; never follow a link elsewhere.
    if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    ::unlink(entry.path().c_str());
  }
}

Result<> replace_file(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::path temporary;
  system::UniqueFd output;
  for (int attempt = 0; attempt < 100 && !output.valid(); ++attempt) {
    temporary = temporary_name(file);
    output =
        system::UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!output.valid() && errno != EEXIST) break;
  }
  if (!output.valid()) {
    return file_error("create a file in", file.parent_path(), errno);
  }
  auto discard = [&](std::string_view what) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    return file_error(what, file, reason);
  };
  if (!write_all(output.get(), content)) return discard("write");
  if (::fsync(output.get()) != 0) return discard("flush");
  if (!output.close()) return discard("write");
  if (::rename(temporary.c_str(), file.c_str()) != 0) return discard("replace");

  // Make the rename itself durable; the new content is already whole, so a failure here is moot.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const system::UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return {};
}

}  // namespace kevo::desktop
