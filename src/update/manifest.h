#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/result.h"
#include "update/rfc3339.h"
#include "update/semver.h"
#include "update/url.h"

namespace kevo::update {

// One download of a release: where it is and the minisign signature text
// (base64 of the signature file) it must verify against.
struct PlatformEntry {
  Url url;
  std::string signature;
  friend bool operator==(const PlatformEntry&, const PlatformEntry&) = default;
};

// The release manifest an update endpoint answers with.
struct UpdateManifest {
  Version version;  // leading `v`s removed before parsing
  std::optional<std::string> notes;
  std::optional<PublicationTime> pub_date;
  // Present when the manifest has a `platforms` object; then the top-level
  // `url` and `signature` are not read.
  std::optional<std::map<std::string, PlatformEntry, std::less<>>> platforms;
  // Set when `platforms` is absent: one download for every platform.
  std::optional<PlatformEntry> flat;
  nlohmann::json document;  // the whole manifest as read
};

// Reads a manifest. Error texts: "missing field `version`" (likewise for the
// keys of a platform entry), "invalid type: ..." for a value of the wrong JSON
// type, the version parser's, date parser's or URL parser's text for a bad
// value, and for a manifest without `platforms`
// "the `url` field was not set on the updater response" or
// "the `signature` field was not set on the updater response".
// Unknown keys are ignored; null counts as absent for the optional keys.
[[nodiscard]] Result<UpdateManifest> read_update_manifest(const nlohmann::json& document);

}  // namespace kevo::update
