/*
 * Mounts a tmpfs of a given size over a temporary folder and can fill it up, so that tests meet a
 * real out-of-space error.
 */
#include "small_tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kevo::desktop::testing {

SmallTmpfs::SmallTmpfs(unsigned kibibytes) {
  const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0755";
  if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    // Kept as text instead of thrown, so a test can skip itself with the reason.
    why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
}

SmallTmpfs::~SmallTmpfs() {
  // Runs before folder_ is destroyed, so the unmount precedes the folder's own cleanup; MNT_DETACH
  // lets it work even while files are open.
  if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
}

void SmallTmpfs::fill() const {
  const std::filesystem::path filler = folder_.path() / "filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create the filler file");
  const std::vector<char> block(4096, 'x');
  // Page-sized blocks first, then single bytes for the tail of the last page.
  for (std::size_t size : {block.size(), std::size_t{1}}) {
    while (::write(fd, block.data(), size) > 0) {
    }
  }
  ::close(fd);
}

}  // namespace kevo::desktop::testing
