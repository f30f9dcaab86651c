#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "host/result.h"
#include "update/minisign.h"

namespace kevo::update {

// Proves that `data` was signed by the holder of the minisign key: key id,
// Ed25519 signature (over the BLAKE2b-512 digest for "ED", over the data for
// "Ed") and the global signature over signature and trusted comment.
[[nodiscard]] Result<void> verify_signature(std::span<const std::uint8_t> data,
                                            const PublicKey& key, const Signature& signature);

// The same from the base64 texts of the public-key file (the build setting)
// and of the signature file (the release manifest). Touches nothing on disk.
[[nodiscard]] Result<void> verify_release(std::span<const std::uint8_t> data,
                                          std::string_view pubkey_base64,
                                          std::string_view signature_base64);

}  // namespace kevo::update
