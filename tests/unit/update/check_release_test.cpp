/*
 * Runs check_for_release against local servers and compares the offer, the lack of one or the
 * error text with what is expected. Most cases are rows of one table: a row lists what the server
 * answers and which endpoints are asked, and the test body fills in the real addresses, runs the
 * check and turns the outcome into one line of text. It also compares the requests the server saw,
 * which shows where the loop over the endpoints stopped. Separate tests cover headers,
 * certificates, time limits and cancelling.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "check_update_host.h"
#include "update/update_check.h"

namespace kevo::update {
namespace {

// "{s}" in a row stands for the server's base address, "{closed}" for an
// https address on a loopback port nothing listens on.
struct Served {
  std::string path;
  int status;
  // May contain "{s}", which is replaced before the body is served, so manifests can point back at
  // the server.
  std::string body;
};

struct CheckCase {
  std::string name;
  std::vector<Served> served;
  // Asked in this order. Marks in double braces, such as "{{arch}}", are left for the code under
  // test to replace.
  std::vector<std::string> endpoints;
  // "no update", "update <version> <url> <signature>", or the failure text.
  std::string outcome;
  // Every request the server saw, in order, as path or path?query.
  std::vector<std::string> requested;
  std::string current = "1.55.1";
  // Selects the three-part platform key, such as linux-x86_64-appimage. Without it only the
  // two-part key is looked up, and "{{bundle_type}}" becomes "unknown".
  std::optional<BundleType> bundle = BundleType::appimage;
  std::string arch = "x86_64";
  int redirect_hops = 0;  // "/hop<N>" redirects N times to the first served answer

  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

// Writes a manifest that has its url and signature at the top level. With the key "name" it begins
// {"name": "1.56.0", which lets a row test the other spelling of the version field.
std::string flat(const std::string& version, const std::string& key = "version") {
  return R"({")" + key + R"(": ")" + version +
         R"(", "notes": "n", "pub_date": "2024-05-01T12:00:00Z", "url": "{s}/KevoMusic.AppImage", "signature": "flat-sig"})";
}

// Writes a manifest with one entry per key. The key is repeated in the url and the signature, so
// linux-x86_64 gives linux-x86_64.bin and sig-linux-x86_64, and the outcome shows which entry was
// picked.
std::string with_platforms(const std::string& version, const std::vector<std::string>& keys) {
  std::string platforms;
  for (const auto& key : keys) {
    // A comma goes before each entry but the first, since JSON allows none at the end.
    if (!platforms.empty()) platforms += ", ";
    platforms +=
        R"(")" + key + R"(": {"url": "{s}/)" + key + R"(.bin", "signature": "sig-)" + key + R"("})";
  }
  return R"({"version": ")" + version + R"(", "platforms": {)" + platforms + "}}";
}

const std::string kNoFetch = "Could not fetch a valid release JSON from the remote";
// The three-part key stands first in the list, in line with the row in which it wins over the
// two-part key.
const std::string kBothKeysMissing =
    "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found in "
    "the response `platforms` object";

// A manifest whose "x" holds `depth` nested arrays, the whole document
// being one level more.
std::string nested(int depth) {
  // The outer object is the first level, so nested(63) makes 64 levels and is accepted, while
  // nested(64) makes 65 and is refused. depth must not be negative, as the cast would turn it into
  // a huge length.
  return R"({"version": "1.56.0", "url": "{s}/f", "signature": "s", "x": )" +
         std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// The rows fix which results end the loop over the endpoints. A usable manifest, a 204, a body
// that is not JSON, too deep nesting and an address broken by replacement stop it at once. An
// error status, a transport failure, a manifest without a version and a body over the limit let
// the next endpoint be asked.
std::vector<CheckCase> cases() {
  // If no endpoint helps, a transport or manifest error is reported even when a plain server error
  // follows it, and kNoFetch remains for error statuses alone. The oversized manifests are padded
  // with blanks, which JSON permits, so only their size can be the reason. A platform is looked up
  // before versions are compared, so a missing one fails even for an equal version. Build metadata
  // counts in that comparison: 1.55.1+1 is newer than 1.55.1. The arch "bad:arch" makes the text
  // after the colon a port, which is no number.
  return {
      // Hostile manifests.
      {.name = "SixtyFourLevelsAreRead",
       .served = {{"/m", 200, nested(63)}},
       .endpoints = {"{s}/m"},
       .outcome = "update 1.56.0 {s}/f s",
       .requested = {"/m"}},
      {.name = "SixtyFiveLevelsAreRefusedAtOnce",
       .served = {{"/m", 200, nested(64)}, {"/n", 200, flat("1.56.0")}},
       .endpoints = {"{s}/m", "{s}/n"},
       .outcome = "the release manifest is nested deeper than 64 levels for url ({s}/m)",
       .requested = {"/m"}},
      {.name = "HundredThousandLevelsAreRefusedWithoutCrashing",
       .served = {{"/m", 200, nested(100'000)}},
       .endpoints = {"{s}/m"},
       .outcome = "the release manifest is nested deeper than 64 levels for url ({s}/m)",
       .requested = {"/m"}},
      {.name = "ManifestOverOneMiBIsRefusedAndTheNextEndpointAsked",
       .served = {{"/m", 200, flat("1.57.0") + std::string(1 << 20, ' ')},
                  {"/n", 200, flat("1.56.0")}},
       .endpoints = {"{s}/m", "{s}/n"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/m", "/n"}},
      {.name = "ManifestOverOneMiBAloneFailsWithTheLimitText",
       .served = {{"/m", 200, flat("1.57.0") + std::string(1 << 20, ' ')}},
       .endpoints = {"{s}/m"},
       .outcome = "response body is larger than the limit of 1048576 bytes for url ({s}/m)",
       .requested = {"/m"}},
      {.name = "LargeErrorPageIsSkippedUnread",
       .served = {{"/m", 500, std::string(2 << 20, 'e')}, {"/n", 200, flat("1.56.0")}},
       .endpoints = {"{s}/m", "{s}/n"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/m", "/n"}},

      // Newer or not.
      {.name = "FlatWithLeadingVIsNewer",
       .served = {{"/m", 200, flat("v1.56.0")}},
       .endpoints = {"{s}/m"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/m"}},
      {.name = "NameKeyIsReadAsVersion",
       .served = {{"/m", 200, flat("1.56.0", "name")}},
       .endpoints = {"{s}/m"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/m"}},
      {.name = "EqualVersionIsNotNewer",
       .served = {{"/m", 200, flat("1.55.1")}},
       .endpoints = {"{s}/m"},
       .outcome = "no update",
       .requested = {"/m"}},
      {.name = "LowerVersionIsNeverOffered",
       .served = {{"/m", 200, flat("1.54.9")}},
       .endpoints = {"{s}/m"},
       .outcome = "no update",
       .requested = {"/m"}},
      {.name = "PreReleaseOfTheRunningVersionIsNotNewer",
       .served = {{"/m", 200, flat("1.55.1-beta.1")}},
       .endpoints = {"{s}/m"},
       .outcome = "no update",
       .requested = {"/m"}},
      {.name = "BuildMetadataAddedToTheRunningVersionIsNewer",
       .served = {{"/m", 200, flat("1.55.1+1")}},
       .endpoints = {"{s}/m"},
       .outcome = "update 1.55.1+1 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/m"}},
      {.name = "HigherBuildMetadataIsNewer",
       .served = {{"/m", 200, flat("1.55.1+2")}},
       .endpoints = {"{s}/m"},
       .outcome = "update 1.55.1+2 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/m"},
       .current = "1.55.1+1"},
      {.name = "LowerBuildMetadataIsNotNewer",
       .served = {{"/m", 200, flat("1.55.1+1")}},
       .endpoints = {"{s}/m"},
       .outcome = "no update",
       .requested = {"/m"},
       .current = "1.55.1+2"},
      // Platform choice.
      {.name = "TwoPartKeyAlone",
       .served = {{"/m", 200, with_platforms("1.56.0", {"linux-x86_64", "windows-x86_64"})}},
       .endpoints = {"{s}/m"},
       .outcome = "update 1.56.0 {s}/linux-x86_64.bin sig-linux-x86_64",
       .requested = {"/m"}},
      {.name = "ThreePartKeyWins",
       .served = {{"/m", 200, with_platforms("1.56.0", {"linux-x86_64", "linux-x86_64-appimage"})}},
       .endpoints = {"{s}/m"},
       .outcome = "update 1.56.0 {s}/linux-x86_64-appimage.bin sig-linux-x86_64-appimage",
       .requested = {"/m"}},
      {.name = "WithoutPackageMarkerOnlyTheTwoPartKey",
       .served = {{"/m", 200, with_platforms("1.56.0", {"linux-x86_64-appimage"})}},
       .endpoints = {"{s}/m"},
       .outcome = "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response "
                  "`platforms` object",
       .requested = {"/m"},
       .bundle = std::nullopt},
      {.name = "OtherPlatformsOnly",
       .served = {{"/m", 200, with_platforms("1.56.0", {"windows-x86_64", "darwin-aarch64"})}},
       .endpoints = {"{s}/m"},
       .outcome = kBothKeysMissing,
       .requested = {"/m"}},
      {.name = "OtherPlatformsOnlyFailsEvenForTheSameVersion",
       .served = {{"/m", 200, with_platforms("1.55.1", {"windows-x86_64"})}},
       .endpoints = {"{s}/m"},
       .outcome = kBothKeysMissing,
       .requested = {"/m"}},
      // The endpoint loop.
      {.name = "NoEndpoints",
       .served = {},
       .endpoints = {},
       .outcome = "Updater does not have any endpoints set.",
       .requested = {}},
      {.name = "FirstGoodEndpointEndsTheLoop",
       .served = {{"/a", 200, flat("1.56.0")}, {"/b", 200, flat("1.57.0")}},
       .endpoints = {"{s}/a", "{s}/b"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/a"}},
      {.name = "NoContentFirstEndsWithoutTryingOthers",
       .served = {{"/a", 204, ""}, {"/b", 200, flat("1.56.0")}},
       .endpoints = {"{s}/a", "{s}/b"},
       .outcome = "no update",
       .requested = {"/a"}},
      {.name = "ServerErrorEverywhere",
       .served = {{"/a", 500, "oops"}, {"/b", 500, "oops"}},
       .endpoints = {"{s}/a", "{s}/b"},
       .outcome = kNoFetch,
       .requested = {"/a", "/b"}},
      {.name = "NotFoundThenGood",
       .served = {{"/a", 404, "none"}, {"/b", 200, flat("1.56.0")}},
       .endpoints = {"{s}/a", "{s}/b"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/a", "/b"}},
      {.name = "HtmlBodyFailsAtOnce",
       .served = {{"/a", 200, "<html><body>maintenance</body></html>"},
                  {"/b", 200, flat("1.56.0")}},
       .endpoints = {"{s}/a", "{s}/b"},
       .outcome = "error decoding response body for url ({s}/a)",
       .requested = {"/a"}},
      {.name = "EmptyBodyIsNotJson",
       .served = {{"/a", 200, ""}},
       .endpoints = {"{s}/a"},
       .outcome = "error decoding response body for url ({s}/a)",
       .requested = {"/a"}},
      {.name = "TransportFailureOnly",
       .served = {},
       .endpoints = {"{closed}/latest.json"},
       .outcome = "error sending request for url ({closed}/latest.json)",
       .requested = {}},
      {.name = "TransportFailureThenGood",
       .served = {{"/b", 200, flat("1.56.0")}},
       .endpoints = {"{closed}/latest.json", "{s}/b"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/b"}},
      {.name = "TransportFailureSurvivesALaterServerError",
       .served = {{"/b", 500, "oops"}},
       .endpoints = {"{closed}/latest.json", "{s}/b"},
       .outcome = "error sending request for url ({closed}/latest.json)",
       .requested = {"/b"}},
      {.name = "LatestTransportFailureIsReported",
       .served = {{"/a", 500, "oops"}},
       .endpoints = {"{s}/a", "{closed}/second.json"},
       .outcome = "error sending request for url ({closed}/second.json)",
       .requested = {"/a"}},
      {.name = "BadManifestThenGood",
       .served = {{"/a", 200, R"({"url": "{s}/x", "signature": "s"})"},
                  {"/b", 200, flat("1.56.0")}},
       .endpoints = {"{s}/a", "{s}/b"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/a", "/b"}},
      {.name = "BadManifestSurvivesALaterServerError",
       .served = {{"/a", 200, R"({"url": "{s}/x", "signature": "s"})"}, {"/b", 503, ""}},
       .endpoints = {"{s}/a", "{s}/b"},
       .outcome = "missing field `version`",
       .requested = {"/a", "/b"}},
      {.name = "AddressBrokenByReplacementStopsTheCheck",
       .served = {{"/b", 200, flat("1.56.0")}},
       .endpoints = {"https://{{arch}}/latest.json", "{s}/b"},
       .outcome = "invalid port number",
       .requested = {},
       .arch = "bad:arch"},
      // Manifest failures, each the only endpoint.
      {.name = "MissingVersion",
       .served = {{"/m", 200, R"({"url": "{s}/x", "signature": "s"})"}},
       .endpoints = {"{s}/m"},
       .outcome = "missing field `version`",
       .requested = {"/m"}},
      {.name = "VersionOfWrongType",
       .served = {{"/m", 200, R"({"version": 156, "url": "{s}/x", "signature": "s"})"}},
       .endpoints = {"{s}/m"},
       .outcome = "invalid type: integer `156`, expected a string (field `version`)",
       .requested = {"/m"}},
      {.name = "ManifestNotAnObject",
       .served = {{"/m", 200, R"(["1.56.0"])"}},
       .endpoints = {"{s}/m"},
       .outcome = "invalid type: sequence, expected a release manifest object",
       .requested = {"/m"}},
      {.name = "BadVersionText",
       .served = {{"/m", 200, flat("1.56.0.1")}},
       .endpoints = {"{s}/m"},
       .outcome = "unexpected character '.' at position 7 after patch version number",
       .requested = {"/m"}},
      {.name = "BadPubDate",
       .served =
           {{"/m", 200,
             R"({"version": "1.56.0", "pub_date": "2024-02-30T00:00:00Z", "url": "{s}/x", "signature": "s"})"}},
       .endpoints = {"{s}/m"},
       .outcome = "invalid RFC 3339 date-time: day out of range for the month",
       .requested = {"/m"}},
      {.name = "FlatWithoutUrl",
       .served = {{"/m", 200, R"({"version": "1.56.0", "signature": "s"})"}},
       .endpoints = {"{s}/m"},
       .outcome = "the `url` field was not set on the updater response",
       .requested = {"/m"}},
      {.name = "FlatWithoutSignature",
       .served = {{"/m", 200, R"({"version": "1.56.0", "url": "{s}/x"})"}},
       .endpoints = {"{s}/m"},
       .outcome = "the `signature` field was not set on the updater response",
       .requested = {"/m"}},
      // Addresses.
      // The server decodes paths, so the query shows what went over the wire.
      {.name = "PlaceholdersWithPlusEncoded",
       .served = {{"/check/1.55.1+build.5/linux/x86_64", 200, flat("1.56.0")}},
       .endpoints = {"{s}/check/{{current_version}}/{{target}}/"
                     "{{arch}}?v={{current_version}}&kind={{bundle_type}}"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/check/1.55.1+build.5/linux/x86_64?v=1.55.1%2Bbuild.5&kind=appimage"},
       .current = "1.55.1+build.5"},
      {.name = "UnknownPackageKindInTheAddress",
       .served = {{"/m", 200, with_platforms("1.56.0", {"linux-x86_64"})}},
       .endpoints = {"{s}/m?kind={{bundle_type}}&v={{current_version}}"},
       .outcome = "update 1.56.0 {s}/linux-x86_64.bin sig-linux-x86_64",
       .requested = {"/m?kind=unknown&v=1.55.1"},
       .bundle = std::nullopt},
      {.name = "TenRedirectsAreFollowed",
       .served = {{"/m", 200, flat("1.56.0")}},
       .endpoints = {"{s}/hop10"},
       .outcome = "update 1.56.0 {s}/KevoMusic.AppImage flat-sig",
       .requested = {"/hop10", "/hop9", "/hop8", "/hop7", "/hop6", "/hop5", "/hop4", "/hop3",
                     "/hop2", "/hop1", "/m"},
       .redirect_hops = 10},
      {.name = "EleventhRedirectFails",
       .served = {{"/m", 200, flat("1.56.0")}},
       .endpoints = {"{s}/hop11"},
       .outcome = "error following redirect for url ({s}/hop1)",
       .requested = {"/hop11", "/hop10", "/hop9", "/hop8", "/hop7", "/hop6", "/hop5", "/hop4",
                     "/hop3", "/hop2", "/hop1"},
       .redirect_hops = 11},
  };
}

// Edits the text in place. The search goes on behind the inserted text, so a replacement that
// contains the searched text is not replaced again and the loop ends. The searched text must not
// be empty, since it would match at each position without end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// Flattens three results into one line: the error text, "no update" when the check worked but
// found nothing, or the offer with version, url and signature.
std::string describe(const Result<CheckOutcome>& outcome) {
  if (!outcome) return outcome.error().text;
  if (!*outcome) return "no update";
  // The first star opens the result, the second the optional inside it; both were checked above.
  const AvailableUpdate& u = **outcome;
  return "update " + u.version.text() + " " + u.download_url.text() + " " + u.signature;
}

class ReleaseCheck : public UpdateHostTest, public testing::WithParamInterface<CheckCase> {
 protected:
  // Takes a copy to edit. Bodies, endpoints and the expected outcome all pass through here, so
  // both sides of the comparison name the same run-time ports.
  std::string expand(std::string text) const {
    replace_all(text, "{s}", server.url(""));
    replace_all(text, "{closed}", closed);
    return text;
  }

  // Chosen once for the fixture, because the endpoint and the expected error text must show the
  // same port.
  std::string closed = "https://127.0.0.1:" + std::to_string(test::closed_port());
};

TEST_P(ReleaseCheck, GivesTheOutcomeAndAsksOnlyTheEndpointsItShould) {
  const CheckCase& c = GetParam();
  // The routes have to exist before the check runs, as it asks for them at once.
  for (const auto& s : c.served) server.route(s.path, test::Response(s.status, expand(s.body)));
  if (c.redirect_hops > 0) {
    // Links /hopN to /hopN-1 down to /hop2, and the line after the loop sends /hop1 to the first
    // served path. With 10 hops, /hop10 thus takes ten redirects to reach /m. With 11, the server
    // still answers /hop1, but its redirect is the eleventh and is not followed, so /m is missing
    // from the expected requests.
    for (int n = c.redirect_hops; n >= 2; --n) {
      server.redirect("/hop" + std::to_string(n), "/hop" + std::to_string(n - 1));
    }
    // A row with redirects therefore needs at least one served answer.
    server.redirect("/hop1", c.served.front().path);
  }
  UpdaterSettings settings;
  for (const auto& e : c.endpoints) {
    // Marks in double braces must survive this parse, even in the host. The row with the broken
    // address has to fail inside the check, after the replacement, and not here.
    auto url = parse_url(expand(e));
    ASSERT_TRUE(url.has_value()) << e;
    settings.endpoints.push_back(*url);
  }
  // The target is the same for all rows; joined with the arch it gives the platform key, as in
  // linux-x86_64.
  CheckInputs inputs{.current_version = *parse_version(c.current),
                     .target = "linux",
                     .arch = c.arch,
                     .bundle = c.bundle};

  EXPECT_EQ(describe(check_for_release(settings, inputs)), expand(c.outcome));

  std::vector<std::string> requested;
  for (const auto& r : server.requests()) {
    // The query is kept as it was sent, so "%2B" stays visible there, while the path shows a
    // decoded "+".
    requested.push_back(r.query.empty() ? r.path : r.path + "?" + r.query);
  }
  // Compares order and number as well, so an endpoint asked twice or needlessly fails the row.
  EXPECT_EQ(requested, c.requested);
}

// The row names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReleaseCheck, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

using ReleaseCheckDetails = UpdateHostTest;

// The fields left out take the defaults of CheckInputs; the first test below expects the target
// "linux" from them.
CheckInputs running(const std::string& version) {
  return {.current_version = *parse_version(version)};
}

// The address must already be complete, since nothing replaces "{s}" here and the parse result is
// dereferenced unchecked.
UpdaterSettings endpoint(const std::string& url) {
  UpdaterSettings settings;
  settings.endpoints.push_back(*parse_url(url));
  return settings;
}

TEST_F(ReleaseCheckDetails, OfferCarriesTheManifestAndTheRequestSettings) {
  // The line breaks inside the raw string are only white space to JSON. The body also holds a
  // field the updater does not know, "extra", to see that it is kept.
  server.route("/m", test::Response(200, R"({"version": "v1.56.0", "notes": "Fixes",
      "pub_date": "2024-05-01T12:00:00+02:00", "url": ")" +
                                             server.url("/f") + R"(",
      "signature": "c2ln", "extra": 1})"));
  UpdaterSettings settings = endpoint(server.url("/m"));
  settings.http.headers = {{"X-Channel", "stable"}};
  const auto outcome = check_for_release(settings, running("1.55.1"));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
  // The line before rules out an error, this one rules out "no update"; only then may both layers
  // be dereferenced.
  ASSERT_TRUE(outcome->has_value());
  const AvailableUpdate& u = **outcome;
  // The leading "v" of the manifest is gone.
  EXPECT_EQ(u.version.text(), "1.56.0");
  EXPECT_EQ(u.current_version.text(), "1.55.1");
  EXPECT_EQ(u.notes, "Fixes");
  ASSERT_TRUE(u.pub_date.has_value());
  // +02:00 is kept as 2 * 60 = 120 minutes, so the time is not reduced to UTC without a trace.
  EXPECT_EQ(u.pub_date->offset_minutes, 120);
  EXPECT_EQ(u.target, "linux");
  EXPECT_EQ(u.manifest.at("extra"), 1);
  // The headers of the settings travel with the offer, so a later download can send the same ones.
  EXPECT_EQ(u.http.headers, (net::Headers{{"X-Channel", "stable"}}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("X-Channel"), "stable");
  // The User-Agent names the running version, not the offered one.
  EXPECT_EQ(requests[0].header("User-Agent"), "kevo-desktop-updater/1.55.1");
}

TEST_F(ReleaseCheckDetails, KeepsAnAcceptHeaderOfTheSettings) {
  // A 204 needs no manifest and still counts as a successful check, which is enough to look at the
  // request.
  server.route("/m", test::Response(204));
  UpdaterSettings settings = endpoint(server.url("/m"));
  // Written in lower case on purpose: the default must not be added beside it just because the
  // spelling differs.
  settings.http.headers = {{"accept", "application/vnd.kevo+json"}};
  ASSERT_TRUE(check_for_release(settings, running("1.55.1")).has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/vnd.kevo+json");
}

// The check runs on a worker while other threads read the environment; it must
// not write the certificate variables itself (they are set once at start).
TEST_F(ReleaseCheckDetails, LeavesTheEnvironmentAsItFoundIt) {
  server.route("/m", test::Response(204));
  const auto outcome = check_for_release(endpoint(server.url("/m")), running("1.55.1"));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
  // The fixture's certificate file must still be named, and the directory variable must still be
  // unset.
  EXPECT_EQ(test::ScopedEnvironment::value("SSL_CERT_FILE"), ca.certificate().string());
  EXPECT_EQ(test::ScopedEnvironment::value("SSL_CERT_DIR"), std::nullopt);
}

TEST_F(ReleaseCheckDetails, WithoutCertificateVariablesUsesTheSystemStore) {
  // The system store does not know the test CA, so the host is not trusted.
  env.unset("SSL_CERT_FILE");
  // The route exists, so a missing answer cannot be the cause of the failure.
  server.route("/m", test::Response(204));
  const auto outcome = check_for_release(endpoint(server.url("/m")), running("1.55.1"));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().text, "error sending request for url (" + server.url("/m") + ")");
  // The TLS handshake fails before any HTTP is sent, so the server records no request.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ReleaseCheckDetails, RefusesAHostWhoseCertificateIsNotTrusted) {
  // An authority unrelated to the server's certificate. Naming it in SSL_CERT_FILE replaces the
  // fixture's authority, so the handshake has to fail although the variable points at a valid
  // file.
  test::TestCa other("Other CA");
  env.set("SSL_CERT_FILE", other.certificate().string());
  server.route("/m", test::Response(200, "{}"));
  const auto outcome = check_for_release(endpoint(server.url("/m")), running("1.55.1"));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().text, "error sending request for url (" + server.url("/m") + ")");
  EXPECT_EQ(test::ScopedEnvironment::value("SSL_CERT_FILE"), other.certificate().string());
}

TEST_F(ReleaseCheckDetails, EndlessManifestStopsAtOneMiB) {
  // No length is announced, so the check can notice the excess only by counting what arrives. The
  // 1048576 bytes in the expected text are 1 MiB.
  server.stream("/m", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 64 * 1024, {}, {}});
  const auto outcome = check_for_release(endpoint(server.url("/m")), running("1.55.1"));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(
      outcome.error().text,
      "response body is larger than the limit of 1048576 bytes for url (" + server.url("/m") + ")");
}

// A host may send just enough to pass any low-speed limit, so a manifest
// request has a deadline of its own (shortened here; the low-speed window
// is left at its 60 s, so only the deadline can end this).
TEST_F(ReleaseCheckDetails, TricklingHostEndsAtTheManifestDeadline) {
  server.stream(
      "/m", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 1, std::chrono::seconds(10), {}});
  UpdaterSettings settings = endpoint(server.url("/m"));
  settings.limits.manifest_deadline = std::chrono::seconds(2);
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = check_for_release(settings, running("1.55.1"));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().text, "error reading response body for url (" + server.url("/m") + ")");
  // Above the deadline of 2 seconds but below the host's pause of 10, so the call must have ended
  // by itself and not with the next byte.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(ReleaseCheckDetails, CancelEndsAPendingCheckAtOnce) {
  // One byte and then a pause of 30 seconds keep the check waiting inside the body while the other
  // thread cancels it.
  server.stream(
      "/m", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 1, std::chrono::seconds(30), {}});
  // Has to outlive both the check, which gets its address, and the thread that cancels it.
  net::Cancellation cancellation;
  std::chrono::steady_clock::time_point cancelled_at;
  auto canceller = cancel_while_streaming(cancellation, cancelled_at);
  const auto outcome =
      check_for_release(endpoint(server.url("/m")), running("1.55.1"), &cancellation);
  // Read before the join, so the time the thread needs to end is left out.
  const auto ended = std::chrono::steady_clock::now();
  // Makes the thread's write to cancelled_at visible here; reading it earlier would be a data
  // race.
  canceller.join();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().text, "request cancelled for url (" + server.url("/m") + ")");
  EXPECT_LT(ended - cancelled_at, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace kevo::update
