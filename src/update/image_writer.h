#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "host/result.h"
#include "update/file_descriptor.h"

namespace kevo::update {

// Writes a new application image into the working directory. The file is
// created fresh (never opened if it exists) and made durable by finish(), so
// that once it is renamed over the image path it is whole even after a crash.
class ImageWriter {
 public:
  [[nodiscard]] static Result<ImageWriter> create(const std::filesystem::path& path);

  [[nodiscard]] Result<void> write(std::span<const std::uint8_t> bytes);

  // Sets the permission bits (and the modification time when given), flushes
  // data and metadata to the disk and closes the file.
  [[nodiscard]] Result<void> finish(mode_t permissions,
                                    const std::optional<timespec>& modified = std::nullopt);

 private:
  explicit ImageWriter(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace kevo::update
