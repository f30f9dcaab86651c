#include "update/signature.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace kevo::update {
namespace {

static_assert(sizeof(PublicKey{}.key) == crypto_sign_PUBLICKEYBYTES);
static_assert(sizeof(Signature{}.signature) == crypto_sign_BYTES);
static_assert(sizeof(Signature{}.global_signature) == crypto_sign_BYTES);

constexpr std::string_view kVerificationFailed = "The signature verification failed";

// The digest is taken in pieces so that one call never hands libsodium more
// than it can count in its length type on any platform.
constexpr std::size_t kHashPiece = std::size_t{1} << 30;

std::array<std::uint8_t, crypto_generichash_BYTES_MAX> blake2b_512(
    std::span<const std::uint8_t> data) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  for (std::size_t offset = 0; offset < data.size(); offset += kHashPiece) {
    const std::size_t length = std::min(kHashPiece, data.size() - offset);
    crypto_generichash_update(&state, data.data() + offset, length);
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

bool ed25519_verifies(std::span<const std::uint8_t> signature,
                      std::span<const std::uint8_t> message, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.key.data()) == 0;
}

}  // namespace

Result<void> verify_signature(std::span<const std::uint8_t> data, const PublicKey& key,
                              const Signature& signature) {
  // sodium_init picks the fastest BLAKE2b and Ed25519 code for this CPU; it
  // is cheap and safe to call from any thread, any number of times.
  if (sodium_init() < 0) return fail("The cryptography library could not be initialised");
  if (signature.key_id != key.key_id) {
    return fail("The signature was created with a different key than the one provided");
  }
  bool verified = false;
  if (signature.algorithm == SignatureAlgorithm::Prehashed) {
    const auto digest = blake2b_512(data);
    verified = ed25519_verifies(signature.signature, digest, key);
  } else {
    verified = ed25519_verifies(signature.signature, data, key);
  }
  if (!verified) return fail(std::string(kVerificationFailed));

  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!ed25519_verifies(signature.global_signature, global_message, key)) {
    return fail(std::string(kVerificationFailed));
  }
  return {};
}

Result<void> verify_release(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
                            std::string_view signature_base64) {
  auto key = parse_public_key(pubkey_base64);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature(signature_base64);
  if (!signature) return std::unexpected(signature.error());
  return verify_signature(data, *key, *signature);
}

}  // namespace kevo::update
