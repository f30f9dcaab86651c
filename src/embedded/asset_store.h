#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kevo::embedded {

// The built-in pages, compiled in as brotli streams. A key is the asset's
// path with a leading "/" ("/splash.html"), matched exactly. Every call
// decompresses into a new buffer; nothing is kept between calls. Safe to call
// from any thread.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key);

}  // namespace kevo::embedded

// The compressed form of the built-in pages, generated at build time from the
// stub front-end directory. Only the store reads it.
namespace kevo::embedded::detail {

struct CompressedAsset {
  std::string_view key;                  // "/" + path below the front-end directory
  std::span<const std::uint8_t> stream;  // one brotli stream
  std::size_t size;                      // bytes after decompression
};

// Indexed by the numbers that the generated perfect-hash table returns.
std::span<const CompressedAsset> compressed_assets() noexcept;

}  // namespace kevo::embedded::detail
