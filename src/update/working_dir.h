#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "update/file_status.h"

namespace kevo::update {

// The environment values that decide where an installation may work.
struct WorkingDirInputs {
  std::optional<std::string> tmpdir;          // TMPDIR
  std::optional<std::string> xdg_cache_home;  // XDG_CACHE_HOME
  std::optional<std::string> home;            // HOME, else the user's home from the passwd data

  // Reads the process environment. getenv races with setenv on other
  // threads, so call this where nothing else changes the environment.
  [[nodiscard]] static WorkingDirInputs from_environment();
};

// The folder that holds `path` ("." for a bare file name).
[[nodiscard]] std::filesystem::path containing_folder(const std::filesystem::path& path);

// Where a working directory for replacing `image` may be made, in order: the
// temporary directory, the user's cache directory, the image's own folder.
// A candidate that cannot be determined is left out.
[[nodiscard]] std::vector<std::filesystem::path> working_dir_candidates(
    const WorkingDirInputs& inputs, const std::filesystem::path& image);

enum class Cleanup {
  Remove,  // the directory holds nothing that is needed any more
  Keep,    // it may hold the only copy of the old image
};

// A private directory made for one installation, removed with its contents
// when dropped unless told to keep it.
class WorkingDir {
 public:
  explicit WorkingDir(std::filesystem::path path) : path_(std::move(path)) {}
  WorkingDir(WorkingDir&& other) noexcept;
  WorkingDir& operator=(WorkingDir&&) = delete;
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;
  ~WorkingDir();

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  void set_cleanup(Cleanup cleanup) noexcept { cleanup_ = cleanup; }

 private:
  std::filesystem::path path_;
  Cleanup cleanup_ = Cleanup::Remove;
};

inline constexpr std::string_view kWorkingDirPrefix = "kevo-update-";

// Makes "<candidate>/kevo-update-XXXXXX" (mode 0700 from its creation) in the
// first candidate on the same mount as the image; a directory made anywhere
// else is removed again. A failure to create a directory or read its metadata
// ends the search at once with the file system's text.
[[nodiscard]] Result<WorkingDir> create_working_dir(
    std::span<const std::filesystem::path> candidates, const MountLocation& image);

}  // namespace kevo::update
