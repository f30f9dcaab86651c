#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/result.h"
#include "net/http_client.h"
#include "player/art_source.h"

namespace kevo::player {

// How a cover image is fetched: the shared client's proxy and certificate
// rules, with bounds of its own, since art is a nicety that must never hold
// a task for long.
struct ArtFetchLimits {
  std::size_t max_bytes = 8 * 1024 * 1024;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds timeout{30'000};
  long max_redirects = 3;
};

// Fetches the image at `source` (a download source of choose_art): a 200
// answer of an image type, not empty, within the limits. An answer that is
// no image is refused at its head, before any of its body is read.
// Blocks: run it on the task runner.
[[nodiscard]] Result<ArtImage> download_art(const ArtSource& source,
                                            const ArtFetchLimits& limits = {});

}  // namespace kevo::player
