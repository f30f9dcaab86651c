#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

#include "file_bytes.h"

namespace kevo::test {

enum class EntryType { Regular, Directory, Symlink, Hardlink };

struct TarEntry {
  std::string path;
  Bytes content;
  mode_t mode = 0644;
  time_t mtime = 1'700'000'000;
  EntryType type = EntryType::Regular;
  std::string link_target;  // for Symlink and Hardlink
};

// A gzip-compressed POSIX tar archive of `entries`, in order, made with libarchive.
[[nodiscard]] Bytes make_tar_gz(const std::vector<TarEntry>& entries);

}  // namespace kevo::test
