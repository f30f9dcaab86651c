#include "embedded/asset_path.h"

#include <cstdint>

namespace kevo::embedded {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Length of the well-formed sequence that `lead` starts (0 when it starts
// none) and the range its second byte must fall in.
struct LeadByte {
  int length;
  std::uint8_t second_low;
  std::uint8_t second_high;
};

LeadByte classify(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};  // excludes overlong forms
  if (lead == 0xED) return {3, 0x80, 0x9F};  // excludes surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // excludes overlong forms
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};  // C0, C1, F5..FF and continuation bytes never lead
}

}  // namespace

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    const LeadByte kind = classify(lead);
    if (kind.length == 1) {
      out += bytes[i++];
      continue;
    }
    if (kind.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take as many bytes as still fit a well-formed sequence; a sequence cut
    // short becomes one replacement character, and the byte that broke it
    // is looked at again as a possible lead.
    std::size_t taken = 1;
    while (taken < static_cast<std::size_t>(kind.length) && i + taken < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[i + taken]);
      const bool fits = taken == 1 ? (next >= kind.second_low && next <= kind.second_high)
                                   : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++taken;
    }
    if (taken == static_cast<std::size_t>(kind.length)) {
      out.append(bytes.substr(i, taken));
    } else {
      out += kReplacement;
    }
    i += taken;
  }
  return out;
}

std::string percent_decode_to_utf8(std::string_view text) {
  return replace_invalid_utf8(percent_decode(text));
}

}  // namespace kevo::embedded
