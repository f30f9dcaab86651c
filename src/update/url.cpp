#include "update/url.h"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kevo::update {
namespace {

constexpr std::string_view kRelative = "relative URL without a base";

// What each component keeps as written besides letters, digits and "-._~";
// GLib escapes the rest, controls and bytes above 0x7E included. These are
// the browsers' sets, which keep more than RFC 3986 would (a query keeps `{`).
constexpr const char* kKeepInFragment = "!#$%&'()*+,/:;=?@[\\]^{|}";
constexpr const char* kKeepInQuery = "!$%&'()*+,/:;=?@[\\]^`{|}";
constexpr const char* kKeepInSpecialQuery = "!$%&()*+,/:;=?@[\\]^`{|}";
constexpr const char* kKeepInPath = "!$%&'()*+,/:;=@[\\]^|";
constexpr const char* kKeepInUserinfo = "!$%&'()*+,";
constexpr const char* kKeepPrintable = " !\"#$%&'()*+,/:;<=>?@[\\]^`{|}";

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return default_port(scheme) || scheme == "file";
}

// Browsers decode a host's escapes and keep a malformed one ("%zz") as
// written, where GLib's unescaping refuses the whole text.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
        g_ascii_isxdigit(text[i + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                               g_ascii_xdigit_value(text[i + 2]));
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

bool forbidden_host_char(char c) {
  return c == '\0' || std::string_view("\t\n\r #/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

bool forbidden_domain_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return forbidden_host_char(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

bool ends_in_number(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const auto dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (std::ranges::all_of(last, [](char c) { return g_ascii_isdigit(c); })) return true;
  return last.size() >= 2 && last[0] == '0' && g_ascii_tolower(last[1]) == 'x' &&
         std::ranges::all_of(last.substr(2), [](char c) { return g_ascii_isxdigit(c); });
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
    if (std::ranges::any_of(raw, forbidden_host_char)) return fail("invalid host character");
    return percent_encode(raw, kKeepPrintable);
  }
  std::string domain = percent_decode(raw);
  for (char& c : domain) {
    // Internationalised names would need IDNA processing, which this
    // parser does not do; such names are refused with a clear text.
    if ((c & 0x80) != 0) return fail("invalid international domain name");
    if (forbidden_domain_char(c)) return fail("invalid domain character");
    c = g_ascii_tolower(c);
  }
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view text, std::string_view scheme) {
  if (text.empty()) return std::nullopt;
  guint64 value = 0;
  // Digits only, as browsers read a port: GLib refuses signs and spaces too,
  // but would end the text at a NUL byte.
  if (text.find('\0') != std::string_view::npos ||
      !g_ascii_string_to_unsigned(std::string(text).c_str(), 10, 0, 65535, &value, nullptr)) {
    return fail("invalid port number");
  }
  const auto port = static_cast<std::uint16_t>(value);
  if (default_port(scheme) == port) return std::nullopt;
  return port;
}

bool same_ignoring_case(std::string_view text, std::string_view form) {
  return text.size() == form.size() &&
         g_ascii_strncasecmp(text.data(), form.data(), text.size()) == 0;
}

bool is_single_dot(std::string_view s) {
  return s == "." || same_ignoring_case(s, "%2e");
}

bool is_double_dot(std::string_view s) {
  return s == ".." || same_ignoring_case(s, ".%2e") || same_ignoring_case(s, "%2e.") ||
         same_ignoring_case(s, "%2e%2e");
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
      segments.push_back(percent_encode(segment, kKeepInPath));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string percent_encode(std::string_view text, const char* keep) {
  std::string out;
  // GLib looks each byte up in `keep` with strchr, which finds a NUL byte
  // there (the terminator) and copies it as it is; NULs are escaped here.
  std::size_t start = 0;
  while (true) {
    const std::size_t nul = text.find('\0', start);
    const std::string_view run = text.substr(start, nul - start);
    if (!run.empty()) {
      g_autofree char* escaped =
          g_uri_escape_bytes(reinterpret_cast<const guint8*>(run.data()), run.size(), keep);
      out += escaped;
    }
    if (nul == std::string_view::npos) return out;
    out += "%00";
    start = nul + 1;
  }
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
  const std::string text = clean(input);
  // GLib reads the scheme by RFC 3986's rule, the browsers' too; a NUL byte
  // ends the text it reads. g_uri_peek_scheme would do the same but interns
  // every scheme it sees for the life of the process, and manifests from the
  // network may name any number of them.
  g_autofree char* scheme = g_uri_parse_scheme(text.c_str());
  if (scheme == nullptr) return fail(std::string(kRelative));
  Url url;
  url.scheme = scheme;
  std::ranges::transform(url.scheme, url.scheme.begin(), g_ascii_tolower);
  const bool special = is_special(url.scheme);
  std::string rest = text.substr(url.scheme.size() + 1);
  if (special) std::ranges::replace(rest, '\\', '/');

  // Fragment and query are split off first; neither may hold the other's marker.
  if (const auto hash = rest.find('#'); hash != std::string::npos) {
    url.fragment = percent_encode(std::string_view(rest).substr(hash + 1), kKeepInFragment);
    rest.resize(hash);
  }
  if (const auto question = rest.find('?'); question != std::string::npos) {
    url.query = percent_encode(std::string_view(rest).substr(question + 1),
                               special ? kKeepInSpecialQuery : kKeepInQuery);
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
      url.userinfo = percent_encode(info.substr(0, info_colon), kKeepInUserinfo);
      if (info_colon != std::string_view::npos) {
        url.userinfo += ":" + percent_encode(info.substr(info_colon + 1), kKeepInUserinfo);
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
    url.path = percent_encode(remainder, kKeepPrintable);
  }
  return url;
}

}  // namespace kevo::update
