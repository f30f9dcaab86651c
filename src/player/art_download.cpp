/*
 * Fetches one cover image over HTTP into memory, judging the answer by its head before taking the
 * body and turning each failure into an error result.
 */
#include "player/art_download.h"

#include <optional>
#include <span>
#include <string_view>

namespace kevo::player {

Result<ArtImage> download_art(const ArtSource& source, const ArtFetchLimits& limits) {
  net::RequestOptions options;
  options.settings.connect_timeout = limits.connect_timeout;
  options.settings.timeout = limits.timeout;
  options.max_body_bytes = limits.max_bytes;
  options.max_redirects = limits.max_redirects;
  options.schemes = source.schemes;

  // The head callback can only answer yes or no, so it leaves its reason here for the check after
  // the call.
  std::optional<Error> refused;
  std::string mime;
  std::string bytes;
  auto head = net::http_get_streaming(
      source.url, options,
      [&](const net::ResponseHead& response) {
        if (response.status != 200) {
          refused = Error{"the server answered " + std::to_string(response.status)};
          return net::BodyWanted::no;
        }
        // A missing Content-Type becomes an empty type, which is refused; "Image/PNG; q=1" becomes
        // "image/png" and passes.
        mime = media_type(response.header("Content-Type").value_or(std::string_view()));
        if (!is_art_type(mime)) {
          refused = Error{"not an image type: " + mime};
          return net::BodyWanted::no;
        }
        return net::BodyWanted::yes;
      },
      net::append_to(bytes));
  if (!head) return std::unexpected(head.error().to_error());
  if (refused) return std::unexpected(std::move(*refused));
  if (bytes.empty()) return fail("the image is empty");
  return ArtImage{std::move(mime), std::move(bytes)};
}

}  // namespace kevo::player
