#pragma once

#include <string>

namespace kevo::host {

// The standard reason phrase of an HTTP status code (RFC 9110 and the IANA
// status code registry), or nullptr for a code without one.
[[nodiscard]] const char* reason_phrase(long status);

// "404 Not Found", or "599 <unknown status code>".
[[nodiscard]] std::string status_text(long status);

}  // namespace kevo::host
