#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kevo::update {

// An absolute URL, parsed and normalised the way browsers serialise it:
// lower-case scheme and host, default port dropped, `.`/`..` path segments
// resolved, an empty path of an http(s) URL written as "/", and characters
// that may not appear literally percent-encoded (so `{` in a path becomes
// `%7B`, while a query keeps it as written).
struct Url {
  std::string scheme;
  std::string userinfo;               // "user:password" without the `@`, or empty
  bool has_authority = false;         // written with "//" (always for http, https and file)
  std::string host;                   // a bracketed IPv6 address keeps its brackets
  std::optional<std::uint16_t> port;  // only when not the scheme's default
  std::string path;
  std::optional<std::string> query;     // without the `?`
  std::optional<std::string> fragment;  // without the `#`

  [[nodiscard]] std::string text() const;
  friend bool operator==(const Url&, const Url&) = default;
};

// Accepts absolute URLs only. Error texts follow the URL Standard's
// failure names, e.g. "relative URL without a base", "empty host",
// "invalid port number", "invalid IPv4 address", "invalid IPv6 address",
// "invalid domain character".
[[nodiscard]] Result<Url> parse_url(std::string_view text);

// Writes every byte of `text` as `%` and two upper-case hex digits ("%2B"),
// except letters, digits, "-._~" and the characters in `keep`.
[[nodiscard]] std::string percent_encode(std::string_view text, const char* keep);

}  // namespace kevo::update
