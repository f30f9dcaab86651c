#include "update/download.h"

#include "update/content_length.h"
#include "update/http_client.h"
#include "update/http_status.h"

namespace kevo::update {

Result<std::vector<std::uint8_t>> download_release(const AvailableUpdate& update,
                                                   const ChunkCallback& on_chunk,
                                                   const FinishedCallback& on_finished) {
  RequestOptions options;
  options.settings = update.http;
  options.settings.headers = with_default_accept(update.http.headers, "application/octet-stream");
  options.user_agent = updater_user_agent(update.current_version.text());

  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> total;
  bool success_status = false;
  auto head = http_get_streaming(
      update.download_url, options,
      [&](const ResponseHead& response) {
        success_status = response.status >= 200 && response.status <= 299;
        if (!success_status) return BodyWanted::no;
        if (const auto length = response.header("Content-Length")) {
          total = parse_content_length(*length);
        }
        // Reserving up front keeps the peak at one copy of the release instead
        // of the old and the grown buffer side by side; an absurd announced
        // length is not trusted with an allocation.
        constexpr std::uint64_t kLargestReserve = std::uint64_t{1} << 30;
        if (total && *total <= kLargestReserve) bytes.reserve(static_cast<std::size_t>(*total));
        return BodyWanted::yes;
      },
      [&](std::span<const std::uint8_t> chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        on_chunk(chunk.size(), total);
      });
  if (!head) return std::unexpected(head.error().to_error());
  if (!success_status) {
    return fail("`Download request failed with status: " + status_text(head->status) + "`");
  }
  on_finished();
  return bytes;
}

}  // namespace kevo::update
