#include "player/art_cache.h"

#include <curl/curl.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/main_thread.h"
#include "system/user_directories.h"

namespace kevo::player {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct Sink {
  std::string bytes;
  std::size_t max = 0;
  bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // A chunk that would pass the limit is dropped whole: with 90 bytes held and a limit of 100, a
  // chunk of 20 adds nothing.
  if (sink->bytes.size() + n > sink->max) {
    sink->too_large = true;
    return 0;  // ends the transfer
  }
  try {
    sink->bytes.append(data, n);
  } catch (...) {
    // An exception must not unwind through curl's C frames, so a failed allocation also ends the
    // transfer by reporting fewer bytes than were given.
    return 0;
  }
  return n;
}

// Fetches an image over https (or plain http when `allow_http`, for an
// origin that is itself http): at most `max_bytes`, an image type only, a
// bounded time. Blocks: run it off the main thread.
Result<ArtImage> download_art(const std::string& url, bool allow_http, std::size_t max_bytes) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail("no transfer handle");
  Sink sink{{}, max_bytes, false};
  const char* protocols = allow_http ? "http,https" : "https";
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, 3L);
  // Refuses a size the server announces; on_data() counts the bytes for answers that announce
  // none.
  curl_easy_setopt(easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 30L);
  // Keeps curl's timeouts from using signals, which are unsuitable off the main thread.
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(easy.get());
  // Tested before the curl code, which would report this abort only as a write error.
  if (sink.too_large) return fail("the image is larger than the cache takes");
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return fail("the server answered " + std::to_string(status));
  char* content_type = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &content_type);
  const std::string mime = media_type(content_type ? content_type : "");
  if (!is_art_type(mime)) return fail("not an image type: " + mime);
  if (sink.bytes.empty()) return fail("the image is empty");
  return ArtImage{mime, std::move(sink.bytes)};
}

}  // namespace

std::string art_cache_directory(std::string_view identifier) {
  const auto base = system::base_directory(system::BaseDirectory::Cache,
                                           std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  return (base.value_or(g_get_user_cache_dir()) / identifier / "art").string();
}

// A capacity of 0 becomes 1, so evict() can't remove the file whose address store() is about to
// return.
ArtCache::ArtCache(std::string directory, std::string shell_origin, std::size_t capacity,
                   std::size_t max_bytes)
    : directory_(std::move(directory)),
      shell_origin_(std::move(shell_origin)),
      capacity_(capacity == 0 ? 1 : capacity),
      max_bytes_(max_bytes),
      alive_(std::make_shared<ArtCache*>(this)) {}

// Pending downloads share this pointer; nulling it on the main thread, where they read it, needs
// no lock.
ArtCache::~ArtCache() {
  *alive_ = nullptr;
}

Result<std::string> ArtCache::store(const std::string& source, const ArtImage& image) {
  std::error_code error;
  // Repeated on each store because clear() removes the folder too.
  std::filesystem::create_directories(directory_, error);
  if (error) return fail("cannot make the art folder: " + error.message());
  // Hashing turns a source of any length, even a whole data URL, into 64 hex digits that are valid
  // in a file name.
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, source.c_str(), -1);
  const std::string name = std::string(digest) + "." + std::string(art_extension(image.mime));
  const std::string path = directory_ + "/" + name;
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(image.bytes.data(), static_cast<std::streamsize>(image.bytes.size()));
    // Closing flushes the buffer, so a late write error such as a full disk shows in the check
    // below.
    out.close();
    if (!out) {
      std::filesystem::remove(partial, error);
      return fail("cannot write " + partial);
    }
  }
  // Renamed into place whole, so a reader never sees half an image.
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::filesystem::remove(partial, error);
    return fail("cannot store " + path);
  }
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return fail("no file address for " + path);
  // One entry per source: a second one would make evict() drop the file while a newer entry still
  // named it.
  if (!files_.contains(source)) order_.push_back(source);
  files_[source] = uri;
  evict();
  return std::string(uri);
}

// Age counts from the first store, and a hit in url_for() does not renew it. With a capacity of
// 50, the 51st source removes the first.
void ArtCache::evict() {
  while (order_.size() > capacity_) {
    const std::string oldest = order_.front();
    order_.pop_front();
    if (auto it = files_.find(oldest); it != files_.end()) {
      g_autofree char* path = g_filename_from_uri(it->second.c_str(), nullptr, nullptr);
      if (path) (void)g_remove(path);
      files_.erase(it);
    }
    // Lets an evicted source be fetched again when a track next needs it.
    tried_.erase(oldest);
  }
}

std::string ArtCache::url_for(const std::vector<Artwork>& artwork, std::function<void()> ready) {
  auto source = choose_art(artwork, shell_origin_);
  if (!source) return {};
  if (auto it = files_.find(source->url); it != files_.end()) return it->second;
  if (tried_.contains(source->url)) return {};
  // Marked before the work starts, so repeated calls during a download don't begin another. A
  // source that fails stays marked until clear().
  tried_.insert(source->url);
  if (source->origin == ArtOrigin::Inline) {
    auto image = decode_data_url(source->url, max_bytes_);
    if (!image) return {};
    auto stored = store(source->url, *image);
    return stored ? *stored : std::string();
  }
  const bool allow_http =
      shell_origin_.starts_with("http:") && at_origin(source->url, shell_origin_);
  // The task takes copies and alive_, not `this`, since the cache may be destroyed while the
  // download blocks.
  host::spawn_task([alive = alive_, url = source->url, allow_http, max = max_bytes_,
                    ready = std::move(ready)]() mutable {
    auto image = download_art(url, allow_http, max);
    if (!image) return;
    host::post_to_main([alive, url, image = std::move(*image), ready = std::move(ready)] {
      ArtCache* cache = *alive;
      if (!cache) return;
      // `ready` runs only after a successful store, when url_for() can return the address; inline
      // art returns directly and doesn't call it.
      if (cache->store(url, image) && ready) ready();
    });
  });
  return {};
}

void ArtCache::clear() {
  std::error_code error;
  std::filesystem::remove_all(directory_, error);
  files_.clear();
  order_.clear();
  tried_.clear();
}

}  // namespace kevo::player
