/*
 * Checks the strict base64 decoder used with minisign data, first against a fixed table and then
 * against libsodium's encoder. A table row expects either exact bytes or the exact error text, so
 * a change of wording in the decoder has to be made here too. The round trip covers lengths and
 * byte values that the table leaves out.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_bytes.h"
#include "support/minisign_cli.h"

namespace kevo::update {
namespace {

// failure selects what is checked: empty means the text must decode, which is how the "Empty" row
// can expect success with no bytes. name becomes part of the test's name, so it may hold only
// letters and digits or underscores.
struct Base64Case {
  std::string name;
  std::string text;
  std::string decoded;  // when `failure` is empty
  std::string failure;
};

class DecodeBase64 : public testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64, DecodesOrNamesTheFault) {
  const auto& c = GetParam();
  const auto decoded = decode_base64(c.text);
  if (c.failure.empty()) {
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.decoded);
  } else {
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().text, c.failure);
  }
}

// The RFC 4648 test vectors, then every way a text can be malformed.
const Base64Case kCases[] = {
    {"Empty", "", "", ""},
    {"OneByte", "Zg==", "f", ""},
    {"TwoBytes", "Zm8=", "fo", ""},
    {"ThreeBytes", "Zm9v", "foo", ""},
    {"FourBytes", "Zm9vYg==", "foob", ""},
    {"FiveBytes", "Zm9vYmE=", "fooba", ""},
    {"SixBytes", "Zm9vYmFy", "foobar", ""},
    {"PlusAndSlash", "+/+/", "\xFB\xFF\xBF", ""},
    {"UrlSafeAlphabetRefused", "Zm9-", "", "Invalid base64 byte 0x2D ('-') at offset 3"},
    {"TrailingLineFeedRefused", "Zm9v\n", "", "Invalid base64 byte 0x0A at offset 4"},
    {"LineFeedAfterPaddingRefused", "Zg==\n", "", "Invalid base64 byte 0x0A at offset 4"},
    {"InnerSpaceRefused", "Zm 9v", "", "Invalid base64 byte 0x20 (' ') at offset 2"},
    {"NonAsciiRefused", "Zm\xC3\xA9", "", "Invalid base64 byte 0xC3 at offset 2"},
    // libsodium 1.0.18's decoder takes this for three bytes.
    {"HighBytesRefused", "\xDC\xDC\xDC\xDC", "", "Invalid base64 byte 0xDC at offset 0"},
    // The first fault is named even when a later byte is above 0x7F.
    {"FirstFaultBeforeHighByte", "Zm9-\xDC", "", "Invalid base64 byte 0x2D ('-') at offset 3"},
    {"MissingPadding", "Zg", "", "Invalid base64 length 2: not a multiple of 4 characters"},
    {"ShortPadding", "Zg=", "", "Invalid base64 length 3: not a multiple of 4 characters"},
    {"GroupOfOneSymbol", "Z===", "", "Invalid base64 byte 0x3D ('=') at offset 1"},
    {"ThreePaddingBytes", "Zm9vZm===", "",
     "Invalid base64 length 9: not a multiple of 4 characters"},
    {"PaddingAfterFullGroup", "Zm9vZm9v====", "", "Invalid base64 byte 0x3D ('=') at offset 8"},
    {"OnlyPadding", "====", "", "Invalid base64 byte 0x3D ('=') at offset 0"},
    {"PaddingInTheMiddle", "Zg==Zg==", "", "Invalid base64 byte 0x3D ('=') at offset 2"},
    {"PaddingAfterWholeGroup", "Zm9v=", "",
     "Invalid base64 length 5: not a multiple of 4 characters"},
    {"LoneSymbol", "Zm9vY", "", "Invalid base64 length 5: not a multiple of 4 characters"},
    // "Zh==" and "Zg==" would both decode to "f" if unused bits were ignored.
    {"UnusedBitsSetInLastOfTwo", "Zh==", "",
     "Invalid base64 last symbol 0x68 ('h') at offset 1: its unused bits are not zero"},
    {"UnusedBitsSetInLastOfThree", "Zm9=", "",
     "Invalid base64 last symbol 0x39 ('9') at offset 2: its unused bits are not zero"},
};

// The rows also fix the order of the checks. A foreign byte comes before the length, so "Zm9v\n"
// names 0x0A and not its length of 5; the length comes before misplaced padding, so "Zm9vZm==="
// reports 9. Unused bits are left for texts that are otherwise well formed: 'h' is 33, binary
// 100001, and its low four bits are not zero, while 'g' is 32 and passes.
INSTANTIATE_TEST_SUITE_P(Table, DecodeBase64, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Every length modulo three, every byte value: what libsodium encodes, we decode.
TEST(DecodeBase64RoundTrip, DecodesWhatLibsodiumEncodes) {
  // Sizes 0 to 299 go through no padding, two padding characters and one in turn. The ASSERTs stop
  // at the first size that fails and name it.
  for (std::size_t size = 0; size < 300; ++size) {
    const auto bytes = test::random_bytes(size, static_cast<unsigned>(size));
    const auto decoded = decode_base64(test::to_base64(bytes));
    ASSERT_TRUE(decoded.has_value()) << "size " << size << ": " << decoded.error().text;
    ASSERT_EQ(*decoded, bytes) << "size " << size;
  }
}

}  // namespace
}  // namespace kevo::update
