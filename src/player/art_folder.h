#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "player/art_source.h"

namespace kevo::player {

// The folder the cover art is copied to, written and cleaned from the task
// runner. One lock covers every write, removal and the closing, so a folder
// removed at exit is never made again by work that lands later.
class ArtFolder {
 public:
  explicit ArtFolder(std::string directory) : directory_(std::move(directory)) {}
  ArtFolder(const ArtFolder&) = delete;
  ArtFolder& operator=(const ArtFolder&) = delete;

  // Any thread. Writes the image whole (a partial file renamed into place)
  // under a name no earlier write had, so that removing an older copy of
  // the same art never takes a newer one; returns its `file://` URL.
  // Fails once the folder is closed.
  [[nodiscard]] Result<std::string> write(std::string_view source, const ArtImage& image);

  // Any thread. Removes a file that write() made.
  void remove(const std::string& uri);

  // Removes the folder with every file in it; writes fail from then on.
  // Waits for a write under way.
  void close();

 private:
  std::mutex mutex_;
  const std::string directory_;
  bool closed_ = false;
  std::uint64_t written_ = 0;
};

}  // namespace kevo::player
