#include "update/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kevo::update {
namespace {

constexpr std::string_view kRelative = "relative URL without a base";

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return lower(c) - 'a' + 10;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return default_port(scheme) || scheme == "file";
}

// Which characters a component may not carry literally.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c >= 0x7F) return true;
  if (set == EncodeSet::c0_control) return false;
  const bool fragment = c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  if (set == EncodeSet::fragment) return fragment;
  const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  if (set == EncodeSet::query) return query;
  if (set == EncodeSet::special_query) return query || c == '\'';
  const bool path = query || c == '?' || c == '`' || c == '{' || c == '}';
  if (set == EncodeSet::path) return path;
  return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
         c == '\\' || c == ']' || c == '^' || c == '|';
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set)) {
      out += percent_escape(c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Leading and trailing spaces and control characters are dropped, and tabs
// and line breaks removed anywhere, as browsers do with pasted addresses.
std::string clean(std::string_view input) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

bool forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool forbidden_domain_char(unsigned char c) {
  return forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7F;
}

bool ends_in_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const auto dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (std::ranges::all_of(last, is_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x' &&
         std::ranges::all_of(last.substr(2), is_hex);
}

// Only the plain dotted-quad form is accepted; the historical short, octal
// and hexadecimal forms are refused rather than reinterpreted.
Result<std::string> parse_ipv4(std::string_view host) {
  std::array<unsigned char, 4> bytes{};
  if (inet_pton(AF_INET, std::string(host).c_str(), bytes.data()) != 1) {
    return fail("invalid IPv4 address");
  }
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
         std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

Result<std::string> parse_ipv6(std::string_view bracketed) {
  if (bracketed.size() < 2 || bracketed.back() != ']') return fail("invalid IPv6 address");
  const std::string inner(bracketed.substr(1, bracketed.size() - 2));
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return fail("invalid IPv6 address");
  std::array<char, INET6_ADDRSTRLEN> text{};
  inet_ntop(AF_INET6, bytes.data(), text.data(), text.size());
  return "[" + std::string(text.data()) + "]";
}

Result<std::string> parse_host(std::string_view raw, bool special) {
  if (!raw.empty() && raw.front() == '[') return parse_ipv6(raw);
  if (!special) {
    for (const char c : raw) {
      if (forbidden_host_char(static_cast<unsigned char>(c))) {
        return fail("invalid host character");
      }
    }
    return percent_encode(raw, EncodeSet::c0_control);
  }
  std::string domain = percent_decode(raw);
  for (char& c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    // Internationalised names would need IDNA processing, which this
    // parser does not do; such names are refused with a clear text.
    if (byte >= 0x80) return fail("invalid international domain name");
    if (forbidden_domain_char(byte)) return fail("invalid domain character");
    c = lower(c);
  }
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view text, std::string_view scheme) {
  if (text.empty()) return std::nullopt;
  unsigned long value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return fail("invalid port number");
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return fail("invalid port number");
  }
  const auto port = static_cast<std::uint16_t>(value);
  if (default_port(scheme) == port) return std::nullopt;
  return port;
}

std::string lowered(std::string_view s) {
  std::string out;
  for (const char c : s) out += lower(c);
  return out;
}

bool is_single_dot(std::string_view s) {
  const std::string l = lowered(s);
  return l == "." || l == "%2e";
}

bool is_double_dot(std::string_view s) {
  const std::string l = lowered(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// `path` starts with "/" (or is empty); `.` and `..` segments are resolved.
std::string normalise_path(std::string_view path, bool special) {
  std::vector<std::string> segments;
  if (path.empty()) return special ? "/" : "";
  path.remove_prefix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool last = end == std::string_view::npos;
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, EncodeSet::path));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string percent_escape(unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
}

std::string Url::text() const {
  std::string out = scheme + ":";
  if (has_authority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.starts_with("//")) {
    // Without "/." the path would read back as an authority.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view input) {
  std::string text = clean(input);
  if (text.empty() || !is_alpha(text[0])) return fail(std::string(kRelative));
  const auto colon = text.find(':');
  if (colon == std::string::npos) return fail(std::string(kRelative));
  Url url;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return fail(std::string(kRelative));
    }
    url.scheme += lower(c);
  }
  const bool special = is_special(url.scheme);
  std::string rest = text.substr(colon + 1);
  if (special) std::ranges::replace(rest, '\\', '/');

  // Fragment and query are split off first; neither may hold the other's marker.
  if (const auto hash = rest.find('#'); hash != std::string::npos) {
    url.fragment = percent_encode(std::string_view(rest).substr(hash + 1), EncodeSet::fragment);
    rest.resize(hash);
  }
  if (const auto question = rest.find('?'); question != std::string::npos) {
    url.query = percent_encode(std::string_view(rest).substr(question + 1),
                               special ? EncodeSet::special_query : EncodeSet::query);
    rest.resize(question);
  }

  std::string_view remainder = rest;
  const bool has_authority =
      special ? url.scheme != "file" || remainder.starts_with("//") : remainder.starts_with("//");
  url.has_authority = has_authority || special;
  if (has_authority) {
    if (special && url.scheme != "file") {
      // Browsers accept any number of slashes (or none) before the host.
      while (remainder.starts_with('/')) remainder.remove_prefix(1);
    } else {
      remainder.remove_prefix(2);
    }
    const auto end = remainder.find('/');
    std::string_view authority = remainder.substr(0, end);
    remainder = end == std::string_view::npos ? std::string_view{} : remainder.substr(end);

    bool credentials = false;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      credentials = true;
      const std::string_view info = authority.substr(0, at);
      const auto info_colon = info.find(':');
      url.userinfo = percent_encode(info.substr(0, info_colon), EncodeSet::userinfo);
      if (info_colon != std::string_view::npos) {
        url.userinfo += ":" + percent_encode(info.substr(info_colon + 1), EncodeSet::userinfo);
      }
      authority = authority.substr(at + 1);
    }
    std::string_view host_text = authority;
    std::string_view port_text;
    const auto bracket_end = authority.starts_with('[') ? authority.find(']') : 0;
    if (bracket_end == std::string_view::npos) return fail("invalid IPv6 address");
    if (const auto port_colon = authority.find(':', bracket_end);
        port_colon != std::string_view::npos) {
      host_text = authority.substr(0, port_colon);
      port_text = authority.substr(port_colon + 1);
    }
    // Credentials or a port need a host to belong to, whatever the scheme.
    const bool needs_host =
        (special && url.scheme != "file") || credentials || authority.size() > host_text.size();
    if (host_text.empty() && needs_host) return fail("empty host");
    auto host = parse_host(host_text, special);
    if (!host) return std::unexpected(host.error());
    url.host = std::move(*host);
    auto port = parse_port(port_text, url.scheme);
    if (!port) return std::unexpected(port.error());
    url.port = *port;
    url.path = normalise_path(remainder, special);
  } else if (remainder.starts_with('/') || special) {
    url.path = normalise_path(remainder.starts_with('/') ? remainder : "/" + std::string(remainder),
                              special);
  } else {
    url.path = percent_encode(remainder, EncodeSet::c0_control);
  }
  return url;
}

}  // namespace kevo::update
