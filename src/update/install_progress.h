#pragma once

#include <functional>

namespace kevo::update {

// The steps of an installation, reported as each one begins.
enum class InstallStage {
  Writing,      // the new image is being written into the working directory
  BackupTaken,  // the old image is also at the backup path; the new one goes in next
  CleaningUp,   // the new image is in place; the working directory is being removed
};

// Must not throw: it runs while the old image may be only at the backup path.
using InstallProgress = std::function<void(InstallStage)>;

// Calls `progress`, if any. A throwing callback ends the process here rather
// than unwinding through a half-done replacement.
inline void report_stage(const InstallProgress& progress, InstallStage stage) noexcept {
  if (progress) progress(stage);
}

}  // namespace kevo::update
