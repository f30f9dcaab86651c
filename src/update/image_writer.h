#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "base/result.h"
#include "system/unique_fd.h"

namespace kevo::update {

// Writes a new application image into the working directory. The file is
// created fresh (never opened if it exists) and made durable by finish(), so
// that once it is renamed over the image path it is whole even after a crash.
// Whether finish() waits for the data to reach the disk.
enum class Flush {
  Now,    // the file is about to be renamed over the image
  Later,  // a download still to be verified; whoever installs it flushes it
};

class ImageWriter {
 public:
  [[nodiscard]] static Result<ImageWriter> create(const std::filesystem::path& path);

  [[nodiscard]] Result<void> write(std::span<const std::uint8_t> bytes);

  // Sets the permission bits (and the modification time when given), flushes
  // data and metadata to the disk (unless told to leave that for later) and
  // closes the file.
  [[nodiscard]] Result<void> finish(mode_t permissions,
                                    const std::optional<timespec>& modified = std::nullopt,
                                    Flush flush = Flush::Now);

 private:
  explicit ImageWriter(system::UniqueFd fd) : fd_(std::move(fd)) {}

  system::UniqueFd fd_;
};

}  // namespace kevo::update
