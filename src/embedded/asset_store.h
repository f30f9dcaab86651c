#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kevo::embedded {

// The built-in pages, compiled in as brotli streams. A key is the asset's
// path with a leading "/" ("/splash.html"), matched exactly. Every call
// decompresses into a new buffer; nothing is kept between calls. Safe to call
// from any thread.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key);

}  // namespace kevo::embedded
