#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"

namespace kevo::update {

// Where a file lives. Two paths on one device may still be reached through
// different mounts (a bind mount, a container's volume), and rename(2) and
// link(2) only work within one mount, so the mount is compared too where the
// kernel reports it.
struct MountLocation {
  dev_t device = 0;
  std::optional<std::uint64_t> mount_id;

  [[nodiscard]] bool same_mount(const MountLocation& other) const noexcept {
    if (device != other.device) return false;
    return !mount_id || !other.mount_id || *mount_id == *other.mount_id;
  }
};

struct FileStatus {
  MountLocation location;
  mode_t mode = 0;
};

// The status of `path`, following symbolic links.
[[nodiscard]] Result<FileStatus> file_status(const std::filesystem::path& path);

}  // namespace kevo::update
