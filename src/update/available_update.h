#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/http_client.h"
#include "update/rfc3339.h"
#include "update/semver.h"
#include "update/url.h"

namespace kevo::update {

// A newer release that a check found: what the offer shows and what the
// download and the signature check need.
struct AvailableUpdate {
  Version version;          // version.text() is the canonical text the offer shows
  Version current_version;  // the running program's
  std::optional<std::string> notes;
  std::optional<PublicationTime> pub_date;
  std::string target;       // operating-system name, "linux"
  Url download_url;         // of the chosen platform
  std::string signature;    // base64 of the minisign signature file
  nlohmann::json manifest;  // the whole manifest as read
  HttpSettings http;        // request settings the download reuses
};

}  // namespace kevo::update
