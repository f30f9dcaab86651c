#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace kevo::update {

// Decodes standard base64 (RFC 4648 section 4: A-Z a-z 0-9 + /, "=" padding
// to a multiple of four characters). Strict: no white space, no missing or
// misplaced padding, no set bits after the last whole byte. The failure text
// names the offending byte and its offset.
[[nodiscard]] Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace kevo::update
