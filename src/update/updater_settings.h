#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/result.h"
#include "update/http_client.h"
#include "update/url.h"

namespace kevo::update {

// The update service's settings, read once when the service starts.
struct UpdaterSettings {
  std::vector<Url> endpoints;  // manifest addresses, tried in order; all https
  std::string pubkey;          // base64 of a minisign public-key file
  HttpSettings http;           // extra headers, proxy, time-out: none in this build
};

// Reads the `updater` plugin value: an object with `endpoints` (array of URL
// strings; absent means none) and `pubkey` (string, required). Every
// endpoint must be https, else "The configured updater endpoint must use a
// secure protocol like `https`."; other failures carry the JSON reader's or
// URL parser's text. An empty list is accepted here and refused by the check.
[[nodiscard]] Result<UpdaterSettings> read_updater_settings(const nlohmann::json& plugin_value);

}  // namespace kevo::update
