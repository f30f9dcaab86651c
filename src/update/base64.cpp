#include "update/base64.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace kevo::update {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string describe_byte(unsigned char byte) {
  char text[16];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(text, sizeof text, "0x%02X ('%c')", byte, byte);
  } else {
    std::snprintf(text, sizeof text, "0x%02X", byte);
  }
  return text;
}

std::string invalid_byte(std::string_view text, std::size_t offset) {
  return "Invalid base64 byte " + describe_byte(static_cast<unsigned char>(text[offset])) +
         " at offset " + std::to_string(offset);
}

bool is_symbol(char c) {
  return kAlphabet.find(c) != std::string_view::npos;
}

// libsodium says only that a text is refused; this names the first fault the
// way a reader of the manifest can act on it.
std::optional<std::string> find_fault(std::string_view text) {
  // The symbols end at the first "="; all that may follow is the padding.
  const std::size_t padding_at = std::min(text.find('='), text.size());
  for (std::size_t i = 0; i < padding_at; ++i) {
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
    return "Invalid base64 length " + std::to_string(text.size()) +
           ": not a multiple of 4 characters";
  }
  // A final group of one symbol ("Z===") holds no whole byte.
  if (padding > 2 || padding_at % 4 == 1) return invalid_byte(text, padding_at);
  // The last symbol may carry bits beyond the last whole byte; they must be
  // zero, or two different texts ("Zh==", "Zg==") would decode to the same bytes.
  const std::size_t unused_bits = padding_at % 4 == 2 ? 4 : padding_at % 4 == 3 ? 2 : 0;
  if (unused_bits != 0) {
    const std::size_t last = padding_at - 1;
    if ((kAlphabet.find(text[last]) & ((1U << unused_bits) - 1U)) != 0) {
      return "Invalid base64 last symbol " + describe_byte(static_cast<unsigned char>(text[last])) +
             " at offset " + std::to_string(last) + ": its unused bits are not zero";
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // libsodium 1.0.18 reads bytes above 0x7F as symbols ("\xDC\xDC\xDC\xDC"
  // decodes to three bytes), so it is asked about ASCII text only.
  const bool ascii = std::ranges::none_of(text, [](char c) { return (c & 0x80) != 0; });
  // One spare byte: libsodium wants a buffer even for an empty result.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 1);
  std::size_t length = 0;
  const char* end = nullptr;
  if (ascii &&
      sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) == 0 &&
      end == text.data() + text.size()) {
    out.resize(length);
    return out;
  }
  return fail(find_fault(text).value_or("Invalid base64 text"));
}

}  // namespace kevo::update
