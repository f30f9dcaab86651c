#include "update/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_bytes.h"

namespace kevo::update {
namespace {

struct Utf8Case {
  std::string name;
  std::string bytes;
  bool valid;
};

class IsUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(IsUtf8, TellsWellFormedText) {
  const auto& c = GetParam();
  EXPECT_EQ(is_utf8(test::bytes_of(c.bytes)), c.valid);
}

const Utf8Case kCases[] = {
    {"Empty", "", true},
    {"Ascii", "untrusted comment: minisign public key", true},
    {"TwoByteForm",
     "\xD0\x9E\xD0\xB1\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5", true},
    {"ThreeByteForm", "\xE2\x82\xAC", true},
    {"FourByteForm", "\xF0\x9D\x84\x9E", true},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", true},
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

INSTANTIATE_TEST_SUITE_P(Table, IsUtf8, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
