/*
 * Feeds JSON through the manifest reader, the platform choice and the updater settings reader, and
 * compares the results or the exact error texts. A manifest comes in two shapes: one download at
 * the top level, or a map of downloads by platform. The reader turns either into an
 * UpdateManifest, and choose_platform then picks an entry by trying keys in order. Errors are
 * compared word for word, so a changed text in a reader needs the same change here.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "update/manifest.h"
#include "update/platform_choice.h"
#include "update/updater_settings.h"

namespace kevo::update {
namespace {

using nlohmann::json;

// The document must be well-formed JSON, because json::parse throws on anything else before the
// reader is reached. What the rows get wrong is the content.
struct RejectCase {
  std::string name;
  std::string document;
  std::string error;

  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class ManifestIsRejected : public testing::TestWithParam<RejectCase> {};

TEST_P(ManifestIsRejected, WithTheReadersText) {
  const auto manifest = read_update_manifest(json::parse(GetParam().document));
  ASSERT_FALSE(manifest.has_value());
  EXPECT_EQ(manifest.error().text, GetParam().error);
}

// Checks run in a fixed order: with url and signature both missing, only url is reported. A null
// url counts as not set, but a null version is a type error. "vvv" loses its leading letters and
// leaves nothing to parse as a major number. In the last row the Linux entry is fine, yet the
// broken Windows entry rejects the whole manifest, because every entry is read and not only the
// one for this machine.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestIsRejected,
    testing::Values(
        RejectCase{"NotAnObject", R"([1])",
                   "invalid type: sequence, expected a release manifest object"},
        RejectCase{"MissingVersion", R"({"url": "https://h/a", "signature": "s"})",
                   "missing field `version`"},
        RejectCase{"VersionNotText", R"({"version": 1.5, "url": "https://h/a", "signature": "s"})",
                   "invalid type: floating point `1.5`, expected a string (field `version`)"},
        RejectCase{"VersionNull", R"({"version": null, "url": "https://h/a", "signature": "s"})",
                   "invalid type: null, expected a string (field `version`)"},
        RejectCase{"NameNotText", R"({"name": [], "url": "https://h/a", "signature": "s"})",
                   "invalid type: sequence, expected a string (field `name`)"},
        RejectCase{
            "BothVersionAndName",
            R"({"version": "1.0.0", "name": "1.0.0", "url": "https://h/a", "signature": "s"})",
            "duplicate field `version`"},
        RejectCase{"BadVersion", R"({"version": "1.56", "url": "https://h/a", "signature": "s"})",
                   "unexpected end of input after minor version number"},
        RejectCase{"OnlyVs", R"({"version": "vvv", "url": "https://h/a", "signature": "s"})",
                   "unexpected end of input while parsing major version number"},
        RejectCase{"NotesNotText",
                   R"({"version": "1.0.0", "notes": 5, "url": "https://h/a", "signature": "s"})",
                   "invalid type: integer `5`, expected a string (field `notes`)"},
        RejectCase{
            "BadPubDate",
            R"({"version": "1.0.0", "pub_date": "yesterday", "url": "https://h/a", "signature": "s"})",
            "invalid RFC 3339 date-time: expected a digit of the year at position 1"},
        RejectCase{"FlatWithoutUrl", R"({"version": "1.0.0", "signature": "s"})",
                   "the `url` field was not set on the updater response"},
        RejectCase{"FlatWithNullUrl", R"({"version": "1.0.0", "url": null, "signature": "s"})",
                   "the `url` field was not set on the updater response"},
        RejectCase{"FlatWithoutSignature", R"({"version": "1.0.0", "url": "https://h/a"})",
                   "the `signature` field was not set on the updater response"},
        RejectCase{"FlatWithoutEither", R"({"version": "1.0.0"})",
                   "the `url` field was not set on the updater response"},
        RejectCase{"FlatRelativeUrl",
                   R"({"version": "1.0.0", "url": "a.AppImage", "signature": "s"})",
                   "relative URL without a base"},
        RejectCase{"FlatUrlNotText", R"({"version": "1.0.0", "url": true, "signature": "s"})",
                   "invalid type: boolean `true`, expected a string (field `url`)"},
        RejectCase{"PlatformsNotAMap", R"({"version": "1.0.0", "platforms": "linux"})",
                   "invalid type: string \"linux\", expected a map (field `platforms`)"},
        RejectCase{"EntryNotAMap", R"({"version": "1.0.0", "platforms": {"linux-x86_64": 1}})",
                   "invalid type: integer `1`, expected a platform entry object "
                   "(field `platforms.linux-x86_64`)"},
        RejectCase{"EntryWithoutUrl",
                   R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
                   "missing field `url`"},
        RejectCase{"EntryWithoutSignature",
                   R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://h/a"}}})",
                   "missing field `signature`"},
        RejectCase{
            "EntryBadUrl",
            R"({"version": "1.0.0", "platforms": {"x": {"url": "https://h:0x/", "signature": "s"}}})",
            "invalid port number"},
        RejectCase{"EntryOfAnotherPlatformBroken",
                   R"({"version": "1.0.0", "platforms": {
                        "linux-x86_64": {"url": "https://h/a", "signature": "s"},
                        "windows-x86_64": {"url": "https://h/b"}}})",
                   "missing field `signature`"}),
    [](const auto& info) { return info.param.name; });

TEST(ManifestReader, ReadsAFlatManifestWithLeadingVs) {
  // Both leading letters are stripped, so "vv1.56.0" becomes 1.56.0.
  const auto document = json::parse(R"({
    "version": "vv1.56.0", "notes": "Fixes", "pub_date": "2024-05-01T12:00:00Z",
    "url": "https://h/KevoMusic.AppImage", "signature": "c2ln", "extra": {"ignored": true}})");
  const auto manifest = read_update_manifest(document);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
  EXPECT_EQ(manifest->version.text(), "1.56.0");
  EXPECT_EQ(manifest->notes, "Fixes");
  ASSERT_TRUE(manifest->pub_date.has_value());
  EXPECT_EQ(manifest->pub_date->text, "2024-05-01T12:00:00Z");
  // The reader fills either platforms or flat, and choose_platform depends on knowing which shape
  // it was given.
  EXPECT_FALSE(manifest->platforms.has_value());
  ASSERT_TRUE(manifest->flat.has_value());
  EXPECT_EQ(manifest->flat->url.text(), "https://h/KevoMusic.AppImage");
  EXPECT_EQ(manifest->flat->signature, "c2ln");
  // The manifest keeps the whole document, including "extra", which the reader itself passes over.
  EXPECT_EQ(manifest->document, document);
}

TEST(ManifestReader, ReadsNameAsVersionAndNullOptionalsAsAbsent) {
  // "name" stands in for "version", and the pre-release and build parts survive the stripped v. A
  // null for platforms counts as absent, so the reader falls back to the top-level url and
  // signature.
  const auto manifest = read_update_manifest(json::parse(
      R"({"name": "v2.0.0-rc.1+7", "notes": null, "pub_date": null, "platforms": null,
          "url": "https://h/a", "signature": "s"})"));
  ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
  EXPECT_EQ(manifest->version.text(), "2.0.0-rc.1+7");
  EXPECT_FALSE(manifest->notes.has_value());
  EXPECT_FALSE(manifest->pub_date.has_value());
  EXPECT_TRUE(manifest->flat.has_value());
}

TEST(ManifestReader, WithPlatformsIgnoresTheTopLevelDownload) {
  // "not a url" would be rejected if it were parsed, and the top-level signature is missing too.
  // Success therefore proves that the reader leaves the top level alone once platforms is there.
  // The unknown key inside the Linux entry does no harm either.
  const auto manifest = read_update_manifest(json::parse(R"({
    "version": "1.56.0", "url": "not a url", "platforms": {
      "linux-x86_64": {"url": "https://h/l", "signature": "sl", "with": "extra"},
      "darwin-aarch64": {"url": "https://h/d", "signature": "sd"}}})"));
  ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
  EXPECT_FALSE(manifest->flat.has_value());
  ASSERT_TRUE(manifest->platforms.has_value());
  EXPECT_EQ(manifest->platforms->size(), 2u);
  EXPECT_EQ(manifest->platforms->at("linux-x86_64").url.text(), "https://h/l");
}

// Pastes the text into a minimal manifest, so it must be a complete JSON object.
UpdateManifest manifest_with_platforms(const std::string& platforms) {
  auto m =
      read_update_manifest(json::parse(R"({"version": "1.0.0", "platforms": )" + platforms + "}"));
  // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded here
  // and an empty manifest returned, so that the caller does not dereference an error.
  EXPECT_TRUE(m.has_value()) << m.error().text;
  return m.value_or(UpdateManifest{});
}

struct ChoiceCase {
  std::string name;
  std::string platforms;  // JSON object, or "flat"
  std::optional<BundleType> bundle;
  // Success and failure share one field: the test compares whichever text comes out, and no row's
  // url could be mistaken for an error.
  std::string outcome;  // chosen url, or the failure text

  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class PlatformChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PlatformChoice, TriesTheThreePartKeyThenTheTwoPartKey) {
  const auto& c = GetParam();
  // "flat" is not JSON but a marker for the shape without platforms, which is built from a fixed
  // document.
  const UpdateManifest manifest =
      c.platforms == "flat"
          ? *read_update_manifest(
                json::parse(R"({"version": "1.0.0", "url": "https://h/flat", "signature": "s"})"))
          : manifest_with_platforms(c.platforms);
  // With the appimage bundle the keys are "linux-x86_64-appimage" and then "linux-x86_64"; without
  // a bundle only the second is tried.
  const auto entry = choose_platform(manifest, platform_keys("linux", "x86_64", c.bundle));
  EXPECT_EQ(entry ? entry->url.text() : entry.error().text, c.outcome);
}

// The order of the keys decides, not the order in the document: ThreePartWins lists the two-part
// entry first and still gets the longer key's url. An entry for another bundle, such as deb, is
// passed over in favour of the general one. A flat manifest needs no key at all. When nothing
// fits, the error lists exactly the keys that were tried, so the row without a bundle names just
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformChoice,
    testing::Values(
        ChoiceCase{"Flat", "flat", BundleType::appimage, "https://h/flat"},
        ChoiceCase{"TwoPartOnly", R"({"linux-x86_64": {"url": "https://h/2", "signature": "s"}})",
                   BundleType::appimage, "https://h/2"},
        ChoiceCase{"ThreePartWins",
                   R"({"linux-x86_64": {"url": "https://h/2", "signature": "s"},
                       "linux-x86_64-appimage": {"url": "https://h/3", "signature": "s"}})",
                   BundleType::appimage, "https://h/3"},
        ChoiceCase{"OtherBundleIsNotTaken",
                   R"({"linux-x86_64-deb": {"url": "https://h/deb", "signature": "s"},
                       "linux-x86_64": {"url": "https://h/2", "signature": "s"}})",
                   BundleType::appimage, "https://h/2"},
        ChoiceCase{"NoMarkerTriesOnlyTwoPartKey",
                   R"({"linux-x86_64-appimage": {"url": "https://h/3", "signature": "s"}})",
                   std::nullopt,
                   "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response "
                   "`platforms` object"},
        ChoiceCase{"OnlyOtherPlatforms",
                   R"({"windows-x86_64": {"url": "https://h/w", "signature": "s"},
                       "darwin-aarch64": {"url": "https://h/d", "signature": "s"}})",
                   BundleType::appimage,
                   "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` "
                   "were found in the response `platforms` object"},
        ChoiceCase{"EmptyPlatforms", "{}", BundleType::appimage,
                   "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` "
                   "were found in the response `platforms` object"}),
    [](const auto& info) { return info.param.name; });

TEST(BundleType, NamesRoundTrip) {
  for (const auto type : {BundleType::deb, BundleType::rpm, BundleType::appimage, BundleType::msi,
                          BundleType::nsis}) {
    // Names are written and read by two separate functions; a type added to only one of them, and
    // to this list, would fail here.
    EXPECT_EQ(parse_bundle_type(bundle_type_name(type)), type);
  }
  // Reading is exact about case: the name is "appimage", and unknown text gives no type instead of
  // a default.
  EXPECT_EQ(parse_bundle_type("AppImage"), std::nullopt);
  EXPECT_EQ(parse_bundle_type(""), std::nullopt);
}

struct SettingsCase {
  std::string name;
  std::string value;
  std::string error;  // empty: accepted

  friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

class UpdaterSettingsReading : public testing::TestWithParam<SettingsCase> {};

TEST_P(UpdaterSettingsReading, AcceptsOnlyHttpsEndpoints) {
  const auto settings = read_updater_settings(json::parse(GetParam().value));
  // An accepted row must give no error text, so success and failure go through the same
  // comparison.
  EXPECT_EQ(settings ? "" : settings.error().text, GetParam().error);
}

constexpr const char* kHttpsText =
    "The configured updater endpoint must use a secure protocol like `https`.";

// The endpoint list may be empty or missing, but the pubkey may not. Every endpoint is checked, so
// one http address after a good https one rejects the settings. An address without a scheme fails
// earlier, while it is parsed, and so gets the parser's text and not the one about secure
// protocols. For an item of the wrong type the error gives its index, counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterSettingsReading,
    testing::Values(
        SettingsCase{"Https", R"({"endpoints": ["https://u.example/latest.json"], "pubkey": "k"})",
                     ""},
        SettingsCase{"EmptyList", R"({"endpoints": [], "pubkey": "k"})", ""},
        SettingsCase{"NoList", R"({"pubkey": "k"})", ""},
        SettingsCase{"Http", R"({"endpoints": ["http://u.example/latest.json"], "pubkey": "k"})",
                     kHttpsText},
        SettingsCase{"HttpAfterHttps",
                     R"({"endpoints": ["https://a/x", "http://b/x"], "pubkey": "k"})", kHttpsText},
        SettingsCase{"OtherScheme", R"({"endpoints": ["ftp://u.example/x"], "pubkey": "k"})",
                     kHttpsText},
        SettingsCase{"Relative", R"({"endpoints": ["latest.json"], "pubkey": "k"})",
                     "relative URL without a base"},
        SettingsCase{
            "NotAList", R"({"endpoints": "https://a/x", "pubkey": "k"})",
            "invalid type: string \"https://a/x\", expected a sequence (field `endpoints`)"},
        SettingsCase{"ItemNotText", R"({"endpoints": [7], "pubkey": "k"})",
                     "invalid type: integer `7`, expected a URL string (field `endpoints[0]`)"},
        SettingsCase{"NoPubkey", R"({"endpoints": ["https://a/x"]})", "missing field `pubkey`"},
        SettingsCase{"NotAnObject", R"("https://a/x")",
                     "invalid type: string \"https://a/x\", expected the updater settings object"}),
    [](const auto& info) { return info.param.name; });

// Order matters to whoever tries the endpoints in turn, so the reader must neither sort nor
// regroup them.
TEST(UpdaterSettingsReading, KeepsEndpointsInOrderAndThePubkey) {
  const auto settings = read_updater_settings(json::parse(
      R"({"endpoints": ["https://a.example/1", "https://b.example/{{target}}"], "pubkey": "cHVi"})"));
  ASSERT_TRUE(settings.has_value()) << settings.error().text;
  ASSERT_EQ(settings->endpoints.size(), 2u);
  EXPECT_EQ(settings->endpoints[0].text(), "https://a.example/1");
  // Parsing the address percent-encodes the braces, { as %7B and } as %7D. Code that fills in the
  // target later will not find a literal "{{target}}" in this text.
  EXPECT_EQ(settings->endpoints[1].text(), "https://b.example/%7B%7Btarget%7D%7D");
  EXPECT_EQ(settings->pubkey, "cHVi");
}

}  // namespace
}  // namespace kevo::update
