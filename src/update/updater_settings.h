#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "net/http_client.h"
#include "update/url.h"

namespace kevo::update {

// How much a host may make the updater hold and wait for. The release
// maximum is the build's KEVO_UPDATE_MAX_BYTES; tests shorten the times.
struct UpdateLimits {
  std::uint64_t manifest_max_bytes = std::uint64_t{1} << 20;
  std::chrono::milliseconds manifest_deadline{60'000};
  std::uint64_t release_max_bytes = std::uint64_t{512} << 20;
};

// Whether a release may come over plain http from this machine itself.
enum class LoopbackHttp { Refused, Allowed };

// The update service's settings, read once when the service starts.
struct UpdaterSettings {
  std::vector<Url> endpoints;  // manifest addresses, tried in order; all https
  std::string pubkey;          // base64 of a minisign public-key file
  net::HttpSettings http;      // extra headers, proxy, time-out: none in this build
  UpdateLimits limits;
  // Only tests allow it, for a release served by a plain loopback server.
  LoopbackHttp loopback_http = LoopbackHttp::Refused;
};

// Reads the `updater` plugin value: an object with `endpoints` (array of URL
// strings; absent means none) and `pubkey` (string, required). Every
// endpoint must be https, else "The configured updater endpoint must use a
// secure protocol like `https`."; other failures carry the JSON reader's or
// URL parser's text. An empty list is accepted here and refused by the check.
[[nodiscard]] Result<UpdaterSettings> read_updater_settings(const nlohmann::json& plugin_value);

}  // namespace kevo::update
