#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "player/art_source.h"

namespace kevo::player {

// `$XDG_CACHE_HOME/<identifier>/art`, or `~/.cache/<identifier>/art`.
[[nodiscard]] std::string art_cache_directory(std::string_view identifier);

// Cover art copied to files: the last `capacity` images, removed at exit.
// Main thread only; downloads run on the task runner.
class ArtCache {
 public:
  ArtCache(std::string directory, std::string shell_origin, std::size_t capacity = 50,
           std::size_t max_bytes = 8 * 1024 * 1024);
  ~ArtCache();
  ArtCache(const ArtCache&) = delete;
  ArtCache& operator=(const ArtCache&) = delete;

  // The `file://` URL of the track's art when it is in the cache, else
  // empty; a missing image is fetched once and `ready` runs when it lands.
  [[nodiscard]] std::string url_for(const std::vector<Artwork>& artwork,
                                    std::function<void()> ready);
  // Removes every cached file and the folder.
  void clear();

  // Stores an image under the name of its source; public for the tests.
  [[nodiscard]] Result<std::string> store(const std::string& source, const ArtImage& image);

 private:
  void evict();

  std::string directory_;
  std::string shell_origin_;
  std::size_t capacity_;
  std::size_t max_bytes_;
  std::map<std::string, std::string, std::less<>> files_;  // source -> file URL
  std::deque<std::string> order_;                          // sources, oldest first
  std::set<std::string, std::less<>> tried_;               // fetched or failing sources
  // Downloads that land after the cache is gone do nothing.
  std::shared_ptr<ArtCache*> alive_;
};

}  // namespace kevo::player
