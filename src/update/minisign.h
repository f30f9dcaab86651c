#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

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

// Decodes standard base64 (RFC 4648 section 4: A-Z a-z 0-9 + /, "=" padding
// to a multiple of four characters). Strict: no white space, no missing or
// misplaced padding, no set bits after the last whole byte. The failure text
// names the offending byte and its offset.
[[nodiscard]] Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Both take the base64 text of the whole file, as the build setting and the
// release manifest carry it. Lines may end in "\n" or "\r\n".
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view pubkey_base64);
[[nodiscard]] Result<Signature> parse_signature(std::string_view signature_base64);

}  // namespace kevo::update
