/*
 * Fetches a release over HTTP and passes its body to a ReleaseSink piece by piece.
 * download_release() checks the address before any request; then one callback judges the response
 * head and another hands on each chunk. Both leave their findings in locals that are examined once
 * the transfer returns.
 */
#include "update/download.h"

#include <charconv>

#include "host/http_status.h"
#include "net/http_client.h"
#include "update/user_agent.h"

namespace kevo::update {
namespace {

bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

bool address_allowed(const Url& url, LoopbackHttp loopback_http) {
  if (url.scheme == "https") return true;
  return url.scheme == "http" && loopback_http == LoopbackHttp::Allowed &&
         is_loopback_host(url.host);
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  // Turns away a second sign, so "+42" gives 42 but "++42" and "-1" give nullopt.
  if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops quietly at the first non-digit: "12a" yields 12 with end short of the text.
  // 18446744073709551616, one above the maximum, sets the error.
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return number;
}

Result<void> download_release(const AvailableUpdate& update, ReleaseSink& sink,
                              const DownloadOptions& download) {
  if (!address_allowed(update.download_url, download.loopback_http)) {
    return fail(std::string(kInsecureReleaseAddress));
  }
  net::RequestOptions options;
  options.settings = update.http;
  options.settings.headers =
      net::with_default_accept(update.http.headers, "application/octet-stream");
  options.user_agent = updater_user_agent(update.current_version.text());
  options.max_body_bytes = download.max_bytes;
  options.cancellation = download.cancellation;

  std::optional<std::uint64_t> total;
  bool success_status = false;
  // The callbacks can answer only yes or no, so the sink's own error is kept here to be returned
  // later.
  std::optional<Error> sink_failure;
  auto head = net::http_get_streaming(
      update.download_url.text(), options,
      [&](const net::ResponseHead& response) {
        success_status = response.status >= 200 && response.status <= 299;
        // The body of an error response never reaches the sink, which is not even begun.
        if (!success_status) return net::BodyWanted::no;
        if (const auto length = response.header("Content-Length")) {
          total = parse_content_length(*length);
        }
        if (auto begun = sink.begin(total); !begun) {
          sink_failure = std::move(begun.error());
          return net::BodyWanted::no;
        }
        return net::BodyWanted::yes;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (auto taken = sink.take(chunk); !taken) {
          sink_failure = std::move(taken.error());
          return net::BodyWanted::no;
        }
        // Progress counts only bytes the sink has accepted.
        download.on_chunk(chunk.size(), total);
        return net::BodyWanted::yes;
      });
  if (!head) return std::unexpected(head.error().to_error());
  if (sink_failure) return std::unexpected(std::move(*sink_failure));
  if (!success_status) {
    return fail("`Download request failed with status: " + host::status_text(head->status) + "`");
  }
  // Reached only after a 2xx status with no transport or sink failure.
  download.on_finished();
  return {};
}

}  // namespace kevo::update
