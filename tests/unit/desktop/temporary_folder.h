#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kevo::desktop::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_text(const std::filesystem::path& file, std::string_view text);
[[nodiscard]] std::string read_text(const std::filesystem::path& file);
// The names in a folder, sorted.
[[nodiscard]] std::string folder_listing(const std::filesystem::path& folder);
// Permission bits of a file or folder.
[[nodiscard]] unsigned mode_of(const std::filesystem::path& path);

// The home folder the user database gives for the process's user; empty when it has none.
[[nodiscard]] std::string user_database_home();

// Sets the process's umask for its scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask();

 private:
  unsigned previous_;
};

// Sets (or, with null, unsets) an environment variable for its scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::string name_;
  bool had_value_;
  std::string previous_;
};

}  // namespace kevo::desktop::testing
