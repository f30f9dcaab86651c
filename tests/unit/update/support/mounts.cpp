/*
 * Wraps mount(2) in an object that owns the mount: the factories return one only if the kernel
 * agreed, and the destructor detaches it.
 */
#include "mounts.h"

#include <sys/mount.h>

namespace kevo::test {

std::optional<ScopedMount> ScopedMount::tmpfs(const std::filesystem::path& where,
                                              const std::string& size) {
  std::filesystem::create_directories(where);
  const std::string options = "size=" + size + ",mode=0755";
  if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) return std::nullopt;
  return ScopedMount(where);
}

std::optional<ScopedMount> ScopedMount::bind(const std::filesystem::path& what,
                                             const std::filesystem::path& where) {
  if (::mount(what.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::nullopt;
  ScopedMount mount(where);
  // Remembered for remount_read_only(), which needs another flag for bind mounts.
  mount.bind_ = true;
  return mount;
}

ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : where_(std::move(other.where_)), bind_(other.bind_) {
  // An empty path marks the object as no longer owning, so only the new owner unmounts.
  other.where_.clear();
}

ScopedMount::~ScopedMount() {
  if (!where_.empty()) ::umount2(where_.c_str(), MNT_DETACH);
}

bool ScopedMount::remount_read_only() {
  unsigned long flags = MS_REMOUNT | MS_RDONLY;
  // With MS_BIND the remount makes only this mount point read-only; the filesystem behind it stays
  // writable through its other paths.
  if (bind_) flags |= MS_BIND;
  return ::mount(nullptr, where_.c_str(), nullptr, flags, nullptr) == 0;
}

}  // namespace kevo::test
