#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "update/url.h"

namespace kevo::update {

// Values that stand in for the placeholders of an endpoint address.
struct PlaceholderValues {
  std::string current_version;  // canonical text, percent-encoded on replacement
  std::string target;           // "linux"
  std::string arch;             // "x86_64"
  std::string bundle_type;      // "appimage", or "unknown" without a package marker
};

// Control characters, `+`, DEL and every non-ASCII byte become %XX;
// all other characters stay as written.
[[nodiscard]] std::string percent_encode_version(std::string_view version);

// Replaces `{{current_version}}`, `{{target}}`, `{{arch}}`, `{{bundle_type}}`,
// first in their percent-encoded forms (a parsed URL's path holds `%7B%7B`)
// and then as written, and parses the result. A result that is no URL fails
// with the URL parser's text.
[[nodiscard]] Result<Url> endpoint_request_url(const Url& endpoint,
                                               const PlaceholderValues& values);

}  // namespace kevo::update
