/*
 * Checks that an update is accepted only if the comment signed along with the release names the
 * very version that was offered. Each row gives a comment, an offered version and either the exact
 * error text or nothing for success. This is what stops an old, validly signed release from being
 * passed off under a higher version number.
 */
#include "update/signed_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kevo::update {
namespace {

struct SignedVersionCase {
  // Also used as the suffix of the test's name, so it must be unique in the table and made of
  // characters that GoogleTest allows there.
  std::string name;
  std::string comment;
  std::string offered;
  std::optional<std::string> failure;  // nullopt: accepted

  friend void PrintTo(const SignedVersionCase& c, std::ostream* os) { *os << c.name; }
};

class SignedVersion : public testing::TestWithParam<SignedVersionCase> {};

TEST_P(SignedVersion, MustNameTheOfferedVersion) {
  const auto& c = GetParam();
  // The offered version is dereferenced without a check, so each row must offer a text that
  // parses. Bad version texts belong in the comment column.
  const auto result = require_signed_version(c.comment, *parse_version(c.offered));
  if (c.failure) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, *c.failure);
  } else {
    EXPECT_TRUE(result.has_value()) << result.error().text;
  }
}

const std::string kNoVersion =
    "The signed release does not name its version in its trusted comment";

// The match covers the whole version: 1.56.0+1 and 1.56.0+2 tie in precedence, yet one does not
// stand for the other. A field counts only if it begins with "version:", so "file:version:1.56.0"
// is treated as naming none. A field that is present but malformed, such as "1.56", gets an error
// of its own that ends in the version parser's text.
INSTANTIATE_TEST_SUITE_P(
    Table, SignedVersion,
    testing::Values(
        SignedVersionCase{"MinisignDefaultWithVersionAdded",
                          "timestamp:1700000000\tfile:KevoMusic-1.56.0.AppImage\thashed\t"
                          "version:1.56.0",
                          "1.56.0", std::nullopt},
        SignedVersionCase{"SpacesSeparateFieldsToo",
                          "timestamp:1700000000 version:1.56.0 file:KevoMusic.AppImage", "1.56.0",
                          std::nullopt},
        SignedVersionCase{"LeadingVCountsAsNothing", "version:v1.56.0", "1.56.0", std::nullopt},
        SignedVersionCase{"PreReleaseAndBuildMustMatchToo", "version:1.56.0-rc.1+7",
                          "1.56.0-rc.1+7", std::nullopt},
        SignedVersionCase{"RelabelledOlderRelease",
                          "timestamp:1700000000\tfile:KevoMusic.AppImage\thashed\tversion:1.50.0",
                          "99.0.0",
                          "The signed release is version 1.50.0, but the update offered version "
                          "99.0.0"},
        SignedVersionCase{"BuildMetadataDiffers", "version:1.56.0+1", "1.56.0+2",
                          "The signed release is version 1.56.0+1, but the update offered "
                          "version 1.56.0+2"},
        SignedVersionCase{"NoVersionField", "timestamp:1700000000\tfile:KevoMusic.AppImage\thashed",
                          "1.56.0", kNoVersion},
        SignedVersionCase{"VersionOnlyInsideAnotherField", "file:version:1.56.0", "1.56.0",
                          kNoVersion},
        SignedVersionCase{"EmptyComment", "", "1.56.0", kNoVersion},
        SignedVersionCase{"UnreadableVersion", "version:1.56", "1.56.0",
                          "The version in the release's trusted comment is not valid: " +
                              parse_version("1.56").error().text}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
