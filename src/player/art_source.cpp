/*
 * Picks which of a track's artwork entries to use and decodes images carried inside `data:`
 * addresses. choose_art() goes by the address alone; the image type is checked later, by
 * decode_data_url() for inline art and by the download for the rest. Both pass the declared type
 * through media_type() first, because the type table is matched exactly and in lower case.
 */
#include "player/art_source.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kevo::player {
namespace {

struct ArtType {
  std::string_view mime;
  std::string_view extension;
};
constexpr std::array<ArtType, 5> kTypes = {{
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/bmp", "bmp"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Each character adds 6 bits, and a byte is taken off the top once 8 are there. For "TWFu", T (19)
// and W (22) make 12 bits, 1238; shifted right by 4 that is 77, 'M', with 4 bits left over. Bits
// left at the end are dropped, white space is skipped and missing padding is accepted.
std::optional<std::string> base64_decode(std::string_view text, std::size_t max_bytes) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int value = base64_value(c);
    // Padding may only end the text: a data character after '=' fails the whole image.
    if (value < 0 || padding > 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
      // Checked as each byte is added, so an oversized image stops one byte past the limit instead
      // of being decoded whole.
      if (out.size() > max_bytes) return std::nullopt;
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

std::optional<std::string> percent_decode(std::string_view text, std::size_t max_bytes) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands, so "%41" gives "A" but "100%"
    // stays "100%". The digit checks also keep std::stoi from throwing.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
    if (out.size() > max_bytes) return std::nullopt;
  }
  return out;
}

}  // namespace

bool is_art_type(std::string_view mime) {
  for (const auto& type : kTypes) {
    if (type.mime == mime) return true;
  }
  return false;
}

std::string_view art_extension(std::string_view mime) {
  for (const auto& type : kTypes) {
    if (type.mime == mime) return type.extension;
  }
  return "img";
}

std::string media_type(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
    type.remove_suffix(1);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front())))
    type.remove_prefix(1);
  return lower(type);
}

std::optional<ArtSource> choose_art(const std::vector<Artwork>& artwork,
                                    std::string_view shell_origin) {
  for (const Artwork& entry : artwork) {
    const std::string scheme = lower(entry.src.substr(0, entry.src.find(':')));
    if (scheme == "data") return ArtSource{ArtOrigin::Inline, entry.src};
    const bool at_shell = at_origin(entry.src, shell_origin);
    if (scheme == "https" || at_shell) {
      const bool plain_shell = lower(shell_origin.substr(0, 5)) == "http:";
      return ArtSource{
          ArtOrigin::Download, entry.src,
          plain_shell && at_shell ? net::Schemes::HttpAndHttps : net::Schemes::HttpsOnly};
    }
  }
  return std::nullopt;
}

Result<ArtImage> decode_data_url(std::string_view url, std::size_t max_bytes) {
  if (lower(url.substr(0, 5)) != "data:") return fail("not a data address");
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return fail("a data address without data");
  // The comma cannot come before index 5, as the first five characters are "data:", so the length
  // does not wrap. An address without a type, such as "data:,x", leaves an empty header and is
  // refused below.
  std::string_view header = url.substr(5, comma - 5);
  const bool base64 = lower(header).ends_with(";base64");
  if (base64) header.remove_suffix(7);
  const std::string mime = media_type(header);
  if (!is_art_type(mime)) return fail("not an image type: " + mime);
  const std::string_view data = url.substr(comma + 1);
  auto bytes = base64 ? base64_decode(data, max_bytes) : percent_decode(data, max_bytes);
  if (!bytes) return fail("the image is badly encoded or too large");
  if (bytes->empty()) return fail("the image is empty");
  return ArtImage{mime, std::move(*bytes)};
}

bool at_origin(std::string_view uri, std::string_view origin) {
  // The length check must come first: std::equal reads as many characters of `uri` as `origin`
  // has. An empty origin would otherwise match the start of any address.
  if (origin.empty() || uri.size() < origin.size()) return false;
  const bool same = std::equal(origin.begin(), origin.end(), uri.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
  if (!same) return false;
  // "https://a.example" must not admit "https://a.example.evil" or
  // "https://a.example:8443".
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace kevo::player
