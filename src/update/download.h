#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "net/cancellation.h"
#include "update/update_check.h"
#include "update/updater_settings.h"

namespace kevo::update {

// Called after each piece of the body was taken: its length and the total
// announced by Content-Length, when there was a usable one.
using ChunkCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;
// Called once when the whole body has arrived.
using FinishedCallback = std::function<void()>;

// Where the release goes as it arrives (the staging file and the digest).
class ReleaseSink {
 public:
  virtual ~ReleaseSink() = default;
  // Once, before the first byte, with the announced length if any.
  [[nodiscard]] virtual Result<void> begin(std::optional<std::uint64_t> total) = 0;
  [[nodiscard]] virtual Result<void> take(std::span<const std::uint8_t> bytes) = 0;
};

struct DownloadOptions {
  std::uint64_t max_bytes = std::uint64_t{512} << 20;  // announced and received
  LoopbackHttp loopback_http = LoopbackHttp::Refused;
  net::Cancellation* cancellation = nullptr;
  ChunkCallback on_chunk = [](std::size_t, std::optional<std::uint64_t>) {};
  FinishedCallback on_finished = [] {};
};

// Downloads the release into `sink`, never holding more of it than one
// piece. Blocking; run it on a worker thread. Sends
// "Accept: application/octet-stream" unless the update's request settings
// carry an Accept header, and the updater's user agent. Failures: a release
// address that is not https (loopback http only when allowed); the HTTP
// client's text for transport and body failures, a release longer than
// `max_bytes` and a cancel; for a status outside 200-299
// "`Download request failed with status: 404 Not Found`" (backticks
// included); and the sink's own failures.
[[nodiscard]] Result<void> download_release(const AvailableUpdate& update, ReleaseSink& sink,
                                            const DownloadOptions& options);

// A Content-Length value as an unsigned decimal number with at most one
// leading `+`. Anything else (empty, signs, spaces inside, other
// characters, more than 64 bits) gives nullopt: the total stays unknown.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The text of a release address that is not https.
inline constexpr std::string_view kInsecureReleaseAddress =
    "The release download address must use a secure protocol like `https`.";

}  // namespace kevo::update
