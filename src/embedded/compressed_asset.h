#pragma once

// The compressed form of the built-in pages, generated at build time from the
// stub front-end directory. Only the asset store reads it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kevo::embedded::detail {

struct CompressedAsset {
  std::string_view key;                  // "/" + path below the front-end directory
  std::span<const std::uint8_t> stream;  // one brotli stream
  std::size_t size;                      // bytes after decompression
};

// Indexed by the numbers that the generated perfect-hash table returns.
std::span<const CompressedAsset> compressed_assets() noexcept;

}  // namespace kevo::embedded::detail
