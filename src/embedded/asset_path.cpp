#include "embedded/asset_resolver.h"

#include <glib.h>

#include <algorithm>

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

// How many bytes at the start of `bytes`, where GLib found ill-formed UTF-8,
// one U+FFFD replaces: the longest start that continuation bytes could still
// complete to a well-formed sequence, else the one byte.
std::size_t ill_formed_length(std::string_view bytes) {
  const auto full = static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(bytes[0])]);
  for (std::size_t taken = std::min(full - 1, bytes.size()); taken >= 2; --taken) {
    std::string completed(bytes.substr(0, taken));
    completed.append(full - taken, '\x80');
    if (g_utf8_validate_len(completed.data(), completed.size(), nullptr)) return taken;
  }
  return 1;
}

// Replaces every ill-formed UTF-8 sequence of `bytes`, one U+FFFD for each
// maximal ill-formed subpart.
std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const char* end = nullptr;
    g_utf8_validate_len(bytes.data(), bytes.size(), &end);
    const auto valid = static_cast<std::size_t>(end - bytes.data());
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    if (bytes.front() == '\0') {
      // GLib stops at NUL, which is well-formed and kept.
      out += '\0';
      bytes.remove_prefix(1);
    } else {
      out += kReplacement;
      bytes.remove_prefix(ill_formed_length(bytes));
    }
  }
  return out;
}

}  // namespace

std::string percent_decode_to_utf8(std::string_view text) {
  return replace_invalid_utf8(percent_decode(text));
}

}  // namespace kevo::embedded
