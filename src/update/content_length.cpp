/*
 * Parses a Content-Length value strictly, so "+12" gives 12 and "++12" gives nothing.
 */
#include "update/content_length.h"

#include <charconv>

namespace kevo::update {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first non-digit, so "12 3" is refused here.
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return number;
}

}  // namespace kevo::update
