#pragma once

#include <filesystem>
#include <string>

#include "temporary_folder.h"

namespace kevo::desktop::testing {

// A small tmpfs mounted for the test's lifetime, to run writes into a full disk. Mounting needs
// root; where it is not possible, `mounted()` is false and `why_not()` says why.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(unsigned kibibytes);
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  ~SmallTmpfs();

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::string& why_not() const { return why_not_; }
  [[nodiscard]] const std::filesystem::path& path() const { return folder_.path(); }

  // Writes a filler file until the file system has no room left.
  void fill() const;

 private:
  TemporaryFolder folder_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace kevo::desktop::testing
