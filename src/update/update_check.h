#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "net/cancellation.h"
#include "net/http_client.h"
#include "update/platform_choice.h"
#include "update/rfc3339.h"
#include "update/semver.h"
#include "update/updater_settings.h"
#include "update/url.h"

namespace kevo::update {

// What the running program is; passed in so that tests can vary it.
struct CheckInputs {
  Version current_version;                                  // the application version
  std::string target = "linux";                             // operating-system name
  std::string arch = "x86_64";                              // architecture name
  std::optional<BundleType> bundle = BundleType::appimage;  // nullopt: no package marker
};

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
  net::HttpSettings http;   // request settings the download reuses
};

// nullopt: no newer release.
using CheckOutcome = std::optional<AvailableUpdate>;

// Fetches the release manifest and decides. Blocking; run it on a worker
// thread. In order:
//  - no endpoints: "Updater does not have any endpoints set.";
//  - the certificate store is the one SSL_CERT_FILE / SSL_CERT_DIR name
//    (start-up sets them to the system store when absent);
//  - endpoints are tried in order with "Accept: application/json" (unless the
//    settings carry an Accept header) and the updater's user agent; a
//    transport failure or an unreadable manifest is remembered and the next
//    endpoint tried, a status outside 200-299 is skipped, 204 ends the check
//    with no newer release, a body that is not JSON fails at once with
//    "error decoding response body for url (...)", an address that is no URL
//    after placeholder replacement fails at once with the URL parser's text;
//  - the remembered failure, else "Could not fetch a valid release JSON from
//    the remote" when no endpoint gave a manifest;
//  - a manifest body is at most settings.limits.manifest_max_bytes, its
//    request ends after settings.limits.manifest_deadline, and a body nested
//    deeper than kManifestMaxDepth fails at once;
//  - the platform is chosen (its failure counts even for a release that is
//    not newer), then the release is offered when its version is greater
//    than the current one in release order (see compare_release_order).
// A set `cancellation` ends the request at once with the client's text.
[[nodiscard]] Result<CheckOutcome> check_for_release(const UpdaterSettings& settings,
                                                     const CheckInputs& inputs,
                                                     net::Cancellation* cancellation = nullptr);

}  // namespace kevo::update
