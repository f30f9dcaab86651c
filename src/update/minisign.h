#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/result.h"

namespace kevo::update {

using KeyId = std::array<std::uint8_t, 8>;

// The record of a minisign public-key file: algorithm "Ed", key id, Ed25519 key.
struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
  Prehashed,  // "ED": Ed25519 over the BLAKE2b-512 digest of the file
  Legacy,     // "Ed": Ed25519 over the file itself
};

// The four lines of a minisign signature file, the first (a free comment) dropped.
struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Both take the base64 text of the whole file, as the build setting and the
// release manifest carry it. Lines may end in "\n" or "\r\n".
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view pubkey_base64);
[[nodiscard]] Result<Signature> parse_signature(std::string_view signature_base64);

}  // namespace kevo::update
