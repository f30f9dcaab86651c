/*
 * Checks how version strings are parsed, written back and ordered. Two tables cover parsing, one
 * for accepted texts and one for the exact error of rejected ones. The ordering tests build their
 * operands through one shared helper and then compare them, either pairwise along an ascending
 * chain or as single pairs. They separate two relations: precedence, which ignores build metadata,
 * and the full order, which uses it as the last step.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "update/semver.h"

namespace kevo::update {
namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. On bad input the test is marked as failed and goes on with a default Version,
// so a later comparison failure may just follow from this one.
Version parsed(const std::string& text) {
  auto v = parse_version(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().text);
  return v.value_or(Version{});
}

struct ParseCase {
  std::string text;
  std::uint64_t major, minor, patch;
  // Identifiers stay strings, since a number would lose the leading zeros of build "001" and could
  // not hold a numeric identifier longer than 64 bits.
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }
};

class VersionParses : public testing::TestWithParam<ParseCase> {};

TEST_P(VersionParses, IntoPartsAndBackToTheSameText) {
  const auto& c = GetParam();
  const Version v = parsed(c.text);
  EXPECT_EQ(v.major, c.major);
  EXPECT_EQ(v.minor, c.minor);
  EXPECT_EQ(v.patch, c.patch);
  EXPECT_EQ(v.pre_release, c.pre_release);
  EXPECT_EQ(v.build, c.build);
  // Writing the parts back must give the input unchanged, which catches a lost separator or zero
  // that the field checks could miss.
  EXPECT_EQ(v.text(), c.text);
}

// The leading zero rule applies to purely numeric pre-release identifiers, so "0a" is accepted
// while "01" is refused in the next table. Build identifiers are exempt, as "001" shows. The last
// row is the largest value that fits in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionParses,
    testing::Values(ParseCase{"1.55.1", 1, 55, 1, {}, {}}, ParseCase{"0.0.0", 0, 0, 0, {}, {}},
                    ParseCase{"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
                    ParseCase{"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
                    ParseCase{"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
                    ParseCase{"1.0.0-0a", 1, 0, 0, {"0a"}, {}},
                    ParseCase{"1.0.0+001", 1, 0, 0, {}, {"001"}},
                    ParseCase{
                        "1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
                    ParseCase{"18446744073709551615.0.0", 18446744073709551615u, 0, 0, {}, {}}));

struct RejectCase {
  std::string text;
  std::string error;

  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.text; }
};

class VersionIsRejected : public testing::TestWithParam<RejectCase> {};

TEST_P(VersionIsRejected, WithATextThatSaysWhy) {
  const auto v = parse_version(GetParam().text);
  ASSERT_FALSE(v.has_value()) << GetParam().text;
  EXPECT_EQ(v.error().text, GetParam().error);
}

// Positions count from 1, and an empty segment is reported at the dot that closes it: in
// "1.0.0-a..b" that is the second dot, position 9. An unprintable character such as the newline is
// shown as its byte value. The last row is one more than the largest 64-bit value and must fail
// instead of wrapping to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionIsRejected,
    testing::Values(
        RejectCase{"", "unexpected end of input while parsing major version number"},
        RejectCase{"v1.0.0",
                   "unexpected character 'v' at position 1 while parsing major version number"},
        RejectCase{"1", "unexpected end of input after major version number"},
        RejectCase{"1.0", "unexpected end of input after minor version number"},
        RejectCase{"1.0.", "unexpected end of input while parsing patch version number"},
        RejectCase{"01.0.0", "invalid leading zero in major version number at position 1"},
        RejectCase{"1.00.0", "invalid leading zero in minor version number at position 3"},
        RejectCase{"1.0.0-01", "invalid leading zero in pre-release identifier at position 7"},
        RejectCase{"1.0.0-", "unexpected end of input while parsing pre-release identifier"},
        RejectCase{"1.0.0-a..b",
                   "empty identifier segment at position 9 in pre-release identifier"},
        RejectCase{"1.0.0+", "unexpected end of input while parsing build metadata"},
        RejectCase{"1.0.0+a.", "unexpected end of input while parsing build metadata"},
        RejectCase{"1.0.0 ", "unexpected character ' ' at position 6 after patch version number"},
        RejectCase{"1.0.0-a_b",
                   "unexpected character '_' at position 8 after pre-release identifier"},
        RejectCase{"1.0.0+b!", "unexpected character '!' at position 8 after build metadata"},
        RejectCase{"1.0.0+b+c", "unexpected character '+' at position 8 after build metadata"},
        RejectCase{"1.2.3\n",
                   "unexpected character byte 0x0A at position 6 after patch version number"},
        RejectCase{"1.x.0",
                   "unexpected character 'x' at position 3 while parsing minor version number"},
        RejectCase{"18446744073709551616.0.0",
                   "value of major version number does not fit in 64 bits"}));

// Each entry ranks strictly below the next one.
void expect_ascending(const std::vector<std::string>& chain) {
  // Only neighbours are compared, so a chain of eight entries gives seven pairs. Writing i + 1 <
  // size() instead of i < size() - 1 keeps an empty chain from wrapping the unsigned size around.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const Version lower = parsed(chain[i]);
    const Version higher = parsed(chain[i + 1]);
    EXPECT_LT(lower, higher) << chain[i] << " < " << chain[i + 1];
    // The reverse comparison is checked as well, so an ordering that answers "less" in both
    // directions is caught.
    EXPECT_GT(higher, lower) << chain[i + 1] << " > " << chain[i];
  }
}

TEST(VersionOrder, FollowsTheSemVerPrecedenceExamples) {
  // The chain exercises several rules: a longer identifier list ranks above its own prefix, a
  // number ranks below a word ("alpha.1" before "alpha.beta"), numbers compare by value ("beta.2"
  // before "beta.11"), and the release comes after its pre-releases.
  expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                    "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"});
  expect_ascending({"1.0.0", "2.0.0", "2.1.0", "2.1.1"});
}

TEST(VersionOrder, ComparesNumbersAsNumbersNotText) {
  // Compared as text, "1.10.0" would sort before "1.9.0" and "10.0.0" before "1.9.0" too.
  expect_ascending({"1.9.0", "1.10.0", "1.55.1", "1.56.0", "10.0.0"});
  // Longer than 64 bits: numeric pre-release identifiers have no size limit.
  expect_ascending({"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", "1.0.0-0a"});
}

struct OrderCase {
  std::string lower;
  std::string higher;

  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.lower << " < " << c.higher; }
};

class BuildMetadataBreaksTies : public testing::TestWithParam<OrderCase> {};

TEST_P(BuildMetadataBreaksTies, AsTheLastStep) {
  const Version lower = parsed(GetParam().lower);
  const Version higher = parsed(GetParam().higher);
  // Both versions must tie here first; otherwise the two checks below would pass because of an
  // earlier part and prove nothing about build metadata.
  EXPECT_EQ(compare_precedence(lower, higher), std::strong_ordering::equal);
  EXPECT_LT(lower, higher);
  EXPECT_GT(higher, lower);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuildMetadataBreaksTies,
    testing::Values(OrderCase{"1.55.1+1", "1.55.1+2"}, OrderCase{"1.55.1", "1.55.1+1"},
                    OrderCase{"1.55.1", "1.55.1+0"}, OrderCase{"1.0.0+9", "1.0.0+10"},
                    OrderCase{"1.0.0+1", "1.0.0+01"},   // equal value: shorter text first
                    OrderCase{"1.0.0+002", "1.0.0+3"},  // leading zeros ignored
                    OrderCase{"1.0.0+99", "1.0.0+a"},   // digits below others
                    OrderCase{"1.0.0+A", "1.0.0+a"},    // ASCII order
                    OrderCase{"1.0.0+a", "1.0.0+a.1"},  // prefix ranks below
                    OrderCase{"1.0.0+a.b", "1.0.0+a.b.c"},
                    OrderCase{"1.0.0-rc.1+z", "1.0.0-rc.1+z.0"}));

TEST(VersionOrder, PreReleaseRanksBelowTheReleaseWhateverTheBuildMetadata) {
  EXPECT_LT(parsed("1.55.1-beta.1"), parsed("1.55.1"));
  // Build metadata is looked at only after a tie, so even a large build number cannot lift a
  // pre-release to its release, or a release to the next patch.
  EXPECT_LT(parsed("1.55.1-beta.1+999"), parsed("1.55.1"));
  EXPECT_LT(parsed("1.55.1+999"), parsed("1.55.2"));
}

TEST(VersionOrder, EqualOnlyForTheSameText) {
  EXPECT_EQ(parsed("1.55.1") <=> parsed("1.55.1"), std::strong_ordering::equal);
  EXPECT_EQ(parsed("1.0.0-a+b.01") <=> parsed("1.0.0-a+b.01"), std::strong_ordering::equal);
  // "01" and "1" have the same numeric value, yet the full order must still tell them apart;
  // equality therefore means identical text.
  EXPECT_NE(parsed("1.0.0+01") <=> parsed("1.0.0+1"), std::strong_ordering::equal);
}

}  // namespace
}  // namespace kevo::update
