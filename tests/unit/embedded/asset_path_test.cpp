/*
 * Checks percent_decode_to_utf8, which undoes percent escapes and replaces bytes that are not
 * valid UTF-8. Each row is an input and the exact bytes expected back, run as a test of its own.
 */
#include "embedded/asset_resolver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kevo::embedded {
namespace {

// A std::string rather than a literal, so that rows can join several with +.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

struct DecodeCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class PercentDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecoding, DecodesOnceAndRepairsUtf8) {
  EXPECT_EQ(percent_decode_to_utf8(GetParam().input), GetParam().expected);
}

// One pass only: in "%2573" the "%25" becomes "%" and the "73" after it stays, giving "%73" and
// not "s". The number of replacements matters too: E2 82 is a valid start cut short and yields
// one, while C0 AF yields two, because C0 can never begin a sequence and AF cannot stand alone.
INSTANTIATE_TEST_SUITE_P(
    Paths, PercentDecoding,
    ::testing::Values(
        DecodeCase{"plain", "splash.html", "splash.html"},
        DecodeCase{"escape", "%73plash", "splash"},
        DecodeCase{"lower_case_hex", "%e2%82%ac", "\xE2\x82\xAC"},
        DecodeCase{"only_once", "%2573", "%73"}, DecodeCase{"invalid_hex_kept", "%zz", "%zz"},
        DecodeCase{"lone_percent_kept", "%", "%"}, DecodeCase{"percent_at_end_kept", "a%", "a%"},
        DecodeCase{"one_digit_at_end_kept", "a%4", "a%4"},
        DecodeCase{"second_digit_invalid_kept", "%4g", "%4g"},
        DecodeCase{"nul_byte", "a%00b", std::string("a\0b", 3)},
        DecodeCase{"two_byte_cyrillic", "%D0%BF%D1%80%D0%B8", "\xD0\xBF\xD1\x80\xD0\xB8"},
        DecodeCase{"four_byte_note", "%F0%9F%8E%B5", "\xF0\x9F\x8E\xB5"},
        DecodeCase{"overlong_two_byte_slash", "%C0%AF", kBad + kBad},
        DecodeCase{"overlong_three_byte_slash", "%E0%80%AF", kBad + kBad + kBad},
        DecodeCase{"surrogate", "%ED%A0%80", kBad + kBad + kBad},
        DecodeCase{"above_unicode", "%F4%90%80%80", kBad + kBad + kBad + kBad},
        DecodeCase{"truncated_sequence_is_one_replacement", "%E2%82", kBad},
        DecodeCase{"truncated_then_ascii", "%E2%82A", kBad + "A"},
        DecodeCase{"lone_continuation", "a%80b", "a" + kBad + "b"},
        DecodeCase{"raw_invalid_byte", "a\xFF", "a" + kBad},
        DecodeCase{"escaped_slash_decoded", "..%2F..%2Fetc", "../../etc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::embedded
