#include "embedded/asset_store.h"

#include <brotli/decode.h>

#include <cstring>

namespace kevo::embedded {
namespace {

// The perfect-hash table that gperf generates at build time from the keys.
// Its hash ignores the key's bytes when the lengths alone tell the keys
// apart, which gperf leaves as an unused parameter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "asset_key_table.inc"
#pragma GCC diagnostic pop

}  // namespace

std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) {
  const AssetSlot* slot = AssetKeyTable::find(key.data(), key.size());
  if (slot == nullptr) return std::nullopt;
  const auto assets = detail::compressed_assets();
  if (slot->index < 0 || static_cast<std::size_t>(slot->index) >= assets.size()) {
    return std::nullopt;
  }
  const detail::CompressedAsset& asset = assets[static_cast<std::size_t>(slot->index)];

  std::vector<std::uint8_t> bytes(asset.size);
  std::size_t decoded = bytes.size();
  // The size was recorded when the stream was made: a stream that does not
  // decode to exactly that many bytes is corrupt and is not served.
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.stream.size(), asset.stream.data(), &decoded, bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace kevo::embedded
