#include "update/base64.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kevo::update {
namespace {

constexpr std::uint8_t kNotBase64 = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotBase64);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kDecode = make_decode_table();

std::string describe_byte(unsigned char byte) {
  char text[16];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(text, sizeof text, "0x%02X ('%c')", byte, byte);
  } else {
    std::snprintf(text, sizeof text, "0x%02X", byte);
  }
  return text;
}

std::unexpected<Error> invalid_byte(std::string_view text, std::size_t offset) {
  return fail("Invalid base64 byte " + describe_byte(static_cast<unsigned char>(text[offset])) +
              " at offset " + std::to_string(offset));
}

bool is_symbol(char c) {
  return kDecode[static_cast<unsigned char>(c)] != kNotBase64;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // The symbols end at the first "="; all that may follow is the padding.
  const std::size_t padding_at = std::min(text.find('='), text.size());
  const std::size_t body = padding_at;
  for (std::size_t i = 0; i < body; ++i) {
    if (!is_symbol(text[i])) return invalid_byte(text, i);
  }
  std::size_t padding = 0;
  while (padding_at + padding < text.size() && text[padding_at + padding] == '=') ++padding;
  if (const std::size_t after = padding_at + padding; after < text.size()) {
    // "Zg==\n" has a stray byte after the padding; "Zg==Zg==" has the
    // padding in the wrong place.
    return invalid_byte(text, is_symbol(text[after]) ? padding_at : after);
  }
  if (text.size() % 4 != 0) {
    return fail("Invalid base64 length " + std::to_string(text.size()) +
                ": not a multiple of 4 characters");
  }
  // A final group of one symbol ("Z===") holds no whole byte.
  if (padding > 2 || body % 4 == 1) return invalid_byte(text, padding_at);
  // The final group now holds 3 bytes, or 2 with one "=", or 1 with two.
  std::vector<std::uint8_t> out;
  out.reserve(body / 4 * 3 + 2);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body; ++i) {
    accumulator = (accumulator << 6) | kDecode[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
    }
  }
  // The last symbol may carry bits beyond the last whole byte; they must be
  // zero, or two different texts would decode to the same bytes.
  if (bits > 0 && (accumulator & ((1U << bits) - 1U)) != 0) {
    const std::size_t last = body - 1;
    return fail("Invalid base64 last symbol " +
                describe_byte(static_cast<unsigned char>(text[last])) + " at offset " +
                std::to_string(last) + ": its unused bits are not zero");
  }
  return out;
}

}  // namespace kevo::update
