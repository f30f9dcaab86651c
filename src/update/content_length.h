#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kevo::update {

// A Content-Length value as an unsigned decimal number with at most one
// leading `+`. Anything else (empty, signs, spaces inside, other
// characters, more than 64 bits) gives nullopt: the total stays unknown.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace kevo::update
