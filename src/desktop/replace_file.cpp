#include "desktop/replace_file.h"

#include "desktop/file_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace kevo::desktop {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  // Closing reports the last write-back error of some file systems, so it is checked.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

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

}  // namespace

Result<> replace_file(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(file);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return file_error("create a file in", file.parent_path(), errno);
  }
  FileDescriptor output(fd);
  auto discard = [&](std::string_view what) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    return file_error(what, file, reason);
  };
  if (!write_all(output.fd(), content)) return discard("write");
  if (::fsync(output.fd()) != 0) return discard("flush");
  if (!output.close()) return discard("write");
  if (::rename(temporary.c_str(), file.c_str()) != 0) return discard("replace");

  // Make the rename itself durable; the new content is already whole, so a failure here is moot.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace kevo::desktop
