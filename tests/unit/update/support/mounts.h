#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kevo::test {

// A mount made by a test and lazily unmounted when dropped. Mounting needs
// root; make() returns nothing where the kernel refuses, and the caller skips.
class ScopedMount {
 public:
  // A tmpfs of `size` (mount's size= syntax, e.g. "1m") at `where`.
  static std::optional<ScopedMount> tmpfs(const std::filesystem::path& where,
                                          const std::string& size = "8m");
  // `what` (file or directory) also reachable at `where`.
  static std::optional<ScopedMount> bind(const std::filesystem::path& what,
                                         const std::filesystem::path& where);

  ScopedMount(ScopedMount&& other) noexcept;
  ScopedMount& operator=(ScopedMount&&) = delete;
  ~ScopedMount();

  [[nodiscard]] bool remount_read_only();
  [[nodiscard]] const std::filesystem::path& path() const { return where_; }

 private:
  explicit ScopedMount(std::filesystem::path where) : where_(std::move(where)) {}
  std::filesystem::path where_;
  bool bind_ = false;
};

}  // namespace kevo::test
