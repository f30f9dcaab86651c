/*
 * Feeds parse_public_key a key file whose comment line holds valid or malformed UTF-8, and expects
 * acceptance or a specific error. The key line is the same in every case, so the comment bytes
 * alone decide the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/file_bytes.h"
#include "support/minisign_cli.h"
#include "update/minisign.h"

namespace kevo::update {
namespace {

// A public-key file must be UTF-8 text once decoded; its free comment line,
// which nothing else examines, carries each case's bytes.
struct Utf8Case {
  std::string name;
  std::string comment;
  bool valid;
};

constexpr std::string_view kKeyLine = "RWTe6cwUYixKyze/SOalvTtn6Jlo2Ylz6dDSpd/g3lH+NPg/hkDNcg4k\n";

class PublicKeyText : public testing::TestWithParam<Utf8Case> {};

TEST_P(PublicKeyText, IsTakenOnlyWhenWellFormedUtf8) {
  const auto& c = GetParam();
  // Joined as std::string, so a NUL inside the comment is kept and does not cut the file short.
  const std::string file = "untrusted comment: " + c.comment + "\n" + std::string(kKeyLine);
  const auto key = parse_public_key(test::to_base64(test::bytes_of(file)));
  if (c.valid) {
    EXPECT_TRUE(key.has_value()) << key.error().text;
  } else {
    ASSERT_FALSE(key.has_value());
    // The prefix shows that the encoding check refused the file, not some later parsing step.
    EXPECT_TRUE(key.error().text.starts_with("The update public key is not UTF-8 text"))
        << key.error().text;
  }
}

// The rows sit on both sides of each limit: ED 9F BF is U+D7FF and valid, ED A0 80 would be the
// surrogate U+D800; F4 8F BF BF is U+10FFFF, F4 90 80 80 would be 0x110000. C0 AF spells "/"
// (0x2F) in two bytes and is refused as overlong. Rows containing NUL pass an explicit length,
// since a plain literal would end there.
const Utf8Case kCases[] = {
    {"Ascii", "minisign public key", true},
    {"TwoByteForm",
     "\xD0\x9E\xD0\xB1\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5", true},
    {"ThreeByteForm", "\xE2\x82\xAC", true},
    {"FourByteForm", "\xF0\x9D\x84\x9E", true},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", true},
    // NUL is a well-formed character, although GLib's check stops at it.
    {"Nul", std::string("a\0b", 3), true},
    {"InvalidAfterNul", std::string("a\0\xFF", 3), false},
    {"LoneContinuationByte", "a\x80", false},
    {"OverlongSlash", "\xC0\xAF", false},
    {"OverlongTwoByteLead", "\xC1\xBF", false},
    {"OverlongThreeByte", "\xE0\x80\xAF", false},
    {"OverlongFourByte", "\xF0\x80\x80\xAF", false},
    {"Surrogate", "\xED\xA0\x80", false},
    {"AboveHighestCodePoint", "\xF4\x90\x80\x80", false},
    {"LeadByteF5", "\xF5\x80\x80\x80", false},
    {"ByteFF", "\xFF", false},
    {"TruncatedAtEnd", "ok\xE2\x82", false},
    {"BadThirdByte", "\xE2\x82\x41", false},
    {"BadFourthByte", "\xF0\x9D\x84\x20", false},
};

INSTANTIATE_TEST_SUITE_P(Table, PublicKeyText, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
