#include "update/base64.h"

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

// Number of "=" that end the text, or the offset of the first misplaced one.
struct Padding {
  std::size_t count = 0;
  std::size_t misplaced_at = std::string_view::npos;
};

Padding find_padding(std::string_view text) {
  Padding padding;
  while (padding.count < text.size() && padding.count < 2 &&
         text[text.size() - 1 - padding.count] == '=') {
    ++padding.count;
  }
  const std::size_t body = text.size() - padding.count;
  const std::size_t stray = text.find('=');
  if (stray < body) padding.misplaced_at = stray;
  return padding;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  const Padding padding = find_padding(text);
  const std::size_t body = text.size() - padding.count;
  for (std::size_t i = 0; i < body; ++i) {
    if (i == padding.misplaced_at) return invalid_byte(text, i);
    if (kDecode[static_cast<unsigned char>(text[i])] == kNotBase64) return invalid_byte(text, i);
  }
  if (text.size() % 4 != 0) {
    return fail("Invalid base64 length " + std::to_string(text.size()) +
                ": not a multiple of 4 characters");
  }
  // A final group holds 3 bytes, or 2 with one "=", or 1 with two; "A===" and
  // the like are caught above as a misplaced "=".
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
