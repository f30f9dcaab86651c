#pragma once

#include <cstdint>
#include <span>

namespace kevo::update {

// True when `bytes` is well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
[[nodiscard]] bool is_utf8(std::span<const std::uint8_t> bytes);

}  // namespace kevo::update
