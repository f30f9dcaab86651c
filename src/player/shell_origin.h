#pragma once

#include <string_view>

namespace kevo::player {

// Whether the document at `uri` is at `origin` (scheme and authority, no
// path, no trailing slash). Scheme and host compare without regard to case.
[[nodiscard]] bool at_origin(std::string_view uri, std::string_view origin);

}  // namespace kevo::player
