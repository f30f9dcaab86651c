/*
 * Fetches one image with a blocking curl transfer and returns its bytes with their media type.
 * download_art() sets the limits, on_data() collects the body in a Sink on its stack, and the
 * status, type and size are checked once the transfer ends. Nothing is shared between calls.
 */
#include "player/art_download.h"

#include <curl/curl.h>

#include <memory>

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
  // Checked before appending, so the buffer never grows past `max`; a body of exactly `max` bytes
  // still passes.
  if (sink->bytes.size() + n > sink->max) {
    sink->too_large = true;
    return 0;  // ends the transfer
  }
  try {
    sink->bytes.append(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

}  // namespace

Result<ArtImage> download_art(const std::string& url, bool allow_http, std::size_t max_bytes) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail("no transfer handle");
  Sink sink{{}, max_bytes, false};
  const char* protocols = allow_http ? "http,https" : "https";
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects obey the same list, so an https address can't lead to plain http unless `allow_http`
  // is set.
  curl_easy_setopt(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(easy.get());
  if (sink.too_large) return fail("the image is larger than the cache takes");
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  // Redirects were followed, so this is the last answer's status; an error page's body is not
  // taken for art.
  if (status != 200) return fail("the server answered " + std::to_string(status));
  char* content_type = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &content_type);
  // The string belongs to the curl handle and is null when the server names no type; an empty type
  // then fails the check below.
  const std::string mime = media_type(content_type ? content_type : "");
  if (!is_art_type(mime)) return fail("not an image type: " + mime);
  if (sink.bytes.empty()) return fail("the image is empty");
  return ArtImage{mime, std::move(sink.bytes)};
}

}  // namespace kevo::player
