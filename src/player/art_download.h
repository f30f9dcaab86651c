#pragma once

#include <cstddef>
#include <string>

#include "host/result.h"
#include "player/art_source.h"

namespace kevo::player {

// Fetches an image over https (or plain http when `allow_http`, for an
// origin that is itself http): at most `max_bytes`, an image type only, a
// bounded time. Blocks: run it off the main thread.
[[nodiscard]] Result<ArtImage> download_art(const std::string& url, bool allow_http,
                                            std::size_t max_bytes);

}  // namespace kevo::player
