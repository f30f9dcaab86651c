#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kevo::update {

// The standard reason phrase of an HTTP status code (RFC 9110 and the IANA
// status code registry), or nullopt for a code without one.
[[nodiscard]] std::optional<std::string_view> reason_phrase(long status);

// "404 Not Found", or "599 <unknown status code>".
[[nodiscard]] std::string status_text(long status);

}  // namespace kevo::update
