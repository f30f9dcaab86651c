#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "player/art_download.h"
#include "player/art_folder.h"
#include "player/art_source.h"

namespace kevo::player {

// `$XDG_CACHE_HOME/<identifier>/art`, or `~/.cache/<identifier>/art`.
[[nodiscard]] std::string art_cache_directory(std::string_view identifier);

// Cover art copied to files: the last `capacity` images asked for, removed
// at exit. Main thread only. Downloads and every file written or removed run
// on the task runner; only the stored file's address comes back.
class ArtCache {
 public:
  ArtCache(std::string directory, std::string shell_origin, std::size_t capacity = 50,
           ArtFetchLimits limits = {});
  ~ArtCache();
  ArtCache(const ArtCache&) = delete;
  ArtCache& operator=(const ArtCache&) = delete;

  // The `file://` URL of the track's art when it is in the cache, else
  // empty; a missing image is fetched once, and `ready` runs on the main
  // thread when it has landed, to ask again (never once the cache is
  // closed or gone). Art older than all the cache holds is not kept.
  [[nodiscard]] std::string url_for(const std::vector<Artwork>& artwork,
                                    std::function<void()> ready);
  // Removes every cached file and the folder; from then on nothing is
  // fetched or stored. Waits for a file being written.
  void close();

 private:
  // Takes a stored file in (and may push it out at once, when it is older
  // than all the art the cache holds); false once closed.
  bool stored(const std::string& source, std::uint64_t request, std::string uri);
  void evict();

  std::string shell_origin_;
  std::size_t capacity_;
  ArtFetchLimits limits_;
  std::shared_ptr<ArtFolder> folder_;
  std::map<std::string, std::string, std::less<>> files_;  // source -> its file's URI
  // Stored sources by when they were asked for: downloads land in any
  // order, and a late one for an older track must not push out newer art.
  std::map<std::uint64_t, std::string> by_request_;
  std::set<std::string, std::less<>> tried_;  // stored, under way or failing sources
  std::uint64_t requests_ = 0;
  bool closed_ = false;
  // Work that lands after the cache is gone does nothing.
  std::shared_ptr<ArtCache*> alive_;
};

}  // namespace kevo::player
