#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/result.h"
#include "update/available_update.h"

namespace kevo::update {

// Called after each piece of the body was appended: its length and the
// total announced by Content-Length, when there was a usable one.
using ChunkCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;
// Called once when the whole body has arrived.
using FinishedCallback = std::function<void()>;

// Downloads the release into memory. Blocking; run it on a worker thread.
// Sends "Accept: application/octet-stream" unless the update's request
// settings carry an Accept header, and the updater's user agent. Failures:
// the HTTP client's text for transport and body failures, and for a status
// outside 200-299 "`Download request failed with status: 404 Not Found`"
// (backticks included).
[[nodiscard]] Result<std::vector<std::uint8_t>> download_release(
    const AvailableUpdate& update, const ChunkCallback& on_chunk,
    const FinishedCallback& on_finished);

}  // namespace kevo::update
