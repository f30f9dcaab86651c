#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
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
// The document is moved into the manifest, never copied: a copy of a deep
// document recurses once per level.
[[nodiscard]] Result<UpdateManifest> read_update_manifest(nlohmann::json document);

// The deepest nesting of objects and arrays a manifest may have.
inline constexpr int kManifestMaxDepth = 64;

// Parses a manifest body. nullopt when it is not JSON; a failure when it is
// nested deeper than kManifestMaxDepth, found while parsing, before any
// deeper value is built.
[[nodiscard]] Result<std::optional<nlohmann::json>> parse_manifest_json(std::string_view body);

}  // namespace kevo::update
