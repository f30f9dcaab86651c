#include "update/image_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "update/os_error.h"

namespace kevo::update {
namespace {

// write(2) moves at most about 2 GiB per call on Linux; ask for less.
constexpr std::size_t kWritePiece = std::size_t{1} << 30;

}  // namespace

Result<ImageWriter> ImageWriter::create(const std::filesystem::path& path) {
  // Owner-only until finish() gives the file its real permission bits.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail_errno();
  return ImageWriter(system::UniqueFd(fd));
}

Result<void> ImageWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), std::min(bytes.size(), kWritePiece));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail_errno();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> ImageWriter::finish(mode_t permissions, const std::optional<timespec>& modified,
                                 Flush flush) {
  if (::fchmod(fd_.get(), permissions) != 0) return fail_errno();
  if (modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, *modified};
    if (::futimens(fd_.get(), times) != 0) return fail_errno();
  }
  if (flush == Flush::Now && ::fsync(fd_.get()) != 0) return fail_errno();
  // A failing close can report a deferred write error (NFS, quotas). On
  // Linux the descriptor is gone even when close is interrupted.
  if (::close(fd_.release()) != 0 && errno != EINTR) return fail_errno();
  return {};
}

}  // namespace kevo::update
