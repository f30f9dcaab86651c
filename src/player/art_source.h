#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/http_client.h"
#include "player/page_state.h"

namespace kevo::player {

// Whether the document at `uri` is at `origin` (scheme and authority, no
// path, no trailing slash). Scheme and host compare without regard to case.
[[nodiscard]] bool at_origin(std::string_view uri, std::string_view origin);

// Desktop shells open cover art with GIO, which reads neither `data:` nor
// (without GVfs) `https`: the art is copied into a cache and published as
// a `file://` URL.
enum class ArtOrigin { Inline, Download };

struct ArtSource {
  ArtOrigin origin;
  std::string url;
  // https only, but for art at the shell's own origin when that origin is
  // plain http (a loopback demo or test build), which may come over http.
  net::Schemes schemes = net::Schemes::HttpsOnly;
};

// The first entry the cache can take: a `data:` image, an `https` address,
// or an address at the shell's origin.
[[nodiscard]] std::optional<ArtSource> choose_art(const std::vector<Artwork>& artwork,
                                                  std::string_view shell_origin);

struct ArtImage {
  std::string mime;
  std::string bytes;
};

// The image types the cache keeps: the raster formats desktops show.
[[nodiscard]] bool is_art_type(std::string_view mime);

// The file name extension of an art type.
[[nodiscard]] std::string_view art_extension(std::string_view mime);

// Decodes `data:<image type>[;base64],<data>`; fails for other types, bad
// encodings and images over `max_bytes`.
[[nodiscard]] Result<ArtImage> decode_data_url(std::string_view url, std::size_t max_bytes);

// The media type of a Content-Type header value, lower case, without
// parameters.
[[nodiscard]] std::string media_type(std::string_view content_type);

}  // namespace kevo::player
