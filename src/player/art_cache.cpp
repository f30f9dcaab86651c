/*
 * Keeps a bounded set of cover images as files and hands out their addresses. url_for() answers
 * from files_ or starts a background task, which writes the decoded or downloaded image through
 * the shared folder and posts the address back to the main thread. There stored() records it and
 * evict() trims the oldest requests. The maps belong to the main thread, so they have no lock.
 */
#include "player/art_cache.h"

#include <glib.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "host/main_thread.h"
#include "system/user_directories.h"

namespace kevo::player {
namespace {

// The task holds its own reference to the folder, so a removal can still run after the cache is
// gone.
void remove_later(const std::shared_ptr<ArtFolder>& folder, std::string uri) {
  host::spawn_task([folder, uri = std::move(uri)] { folder->remove(uri); });
}

}  // namespace

std::string art_cache_directory(std::string_view identifier) {
  const auto base = system::base_directory(system::BaseDirectory::Cache,
                                           std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  return (base.value_or(g_get_user_cache_dir()) / identifier / "art").string();
}

ArtCache::ArtCache(std::string directory, std::string shell_origin, std::size_t capacity,
                   ArtFetchLimits limits)
    : shell_origin_(std::move(shell_origin)),
      capacity_(capacity == 0 ? 1 : capacity),
      limits_(limits),
      folder_(std::make_shared<ArtFolder>(std::move(directory))),
      alive_(std::make_shared<ArtCache*>(this)) {}

ArtCache::~ArtCache() {
  *alive_ = nullptr;
}

std::string ArtCache::url_for(const std::vector<Artwork>& artwork, std::function<void()> ready) {
  if (closed_) return {};
  auto source = choose_art(artwork, shell_origin_);
  if (!source) return {};
  if (auto it = files_.find(source->url); it != files_.end()) return it->second;
  if (tried_.contains(source->url)) return {};
  // Entered before the work starts, so asking again meanwhile does not fetch twice. A source that
  // fails stays here and is not tried again.
  tried_.insert(source->url);
  // Inline art is only text to decode; what takes time, the download and
  // the file, is left to the task.
  std::optional<ArtImage> decoded;
  if (source->origin == ArtOrigin::Inline) {
    auto image = decode_data_url(source->url, limits_.max_bytes);
    if (!image) return {};
    decoded = std::move(*image);
  }
  // The request number is taken here, in the order of asking. The task captures no `this`, since
  // it may outlive the cache.
  host::spawn_task([alive = alive_, folder = folder_, source = std::move(*source),
                    decoded = std::move(decoded), limits = limits_, request = ++requests_,
                    ready = std::move(ready)]() mutable {
    auto image = decoded ? Result<ArtImage>(std::move(*decoded)) : download_art(source, limits);
    if (!image) return;
    auto uri = folder->write(source.url, *image);
    if (!uri) return;
    host::post_to_main([alive, folder, url = std::move(source.url), request, uri = std::move(*uri),
                        ready = std::move(ready)]() mutable {
      ArtCache* cache = *alive;
      if (!cache) {
        remove_later(folder, std::move(uri));
        return;
      }
      if (cache->stored(url, request, std::move(uri)) && ready) ready();
    });
  });
  return {};
}

bool ArtCache::stored(const std::string& source, std::uint64_t request, std::string uri) {
  // Written just before the folder was closed: close() took the file too.
  if (closed_) return false;
  files_[source] = std::move(uri);
  by_request_.emplace(request, source);
  evict();
  return true;
}

void ArtCache::evict() {
  // With a capacity of 2 and requests 2 and 3 stored, a late request 1 makes three and is itself
  // the one dropped. Leaving tried_ as well lets its source be fetched again.
  while (by_request_.size() > capacity_) {
    const auto oldest = by_request_.begin();
    if (auto it = files_.find(oldest->second); it != files_.end()) {
      remove_later(folder_, std::move(it->second));
      files_.erase(it);
    }
    tried_.erase(oldest->second);
    by_request_.erase(oldest);
  }
}

void ArtCache::close() {
  closed_ = true;
  folder_->close();
  files_.clear();
  by_request_.clear();
  tried_.clear();
}

}  // namespace kevo::player
