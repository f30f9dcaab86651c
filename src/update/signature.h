#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "base/result.h"
#include "update/minisign.h"

namespace kevo::update {

// Proves that `data` was signed by the holder of the minisign key: key id,
// Ed25519 signature (over the BLAKE2b-512 digest for "ED", over the data for
// "Ed") and the global signature over signature and trusted comment. Takes
// the base64 texts of the public-key file (the build setting) and of the
// signature file (the release manifest). Touches nothing on disk.
[[nodiscard]] Result<void> verify_release(std::span<const std::uint8_t> data,
                                          std::string_view pubkey_base64,
                                          std::string_view signature_base64);

using Blake2b512 = std::array<std::uint8_t, 64>;

// The BLAKE2b-512 digest of a release, taken piece by piece as it arrives,
// so that the prehashed check after the last byte is one Ed25519 check.
class ReleaseDigest {
 public:
  ReleaseDigest();
  ReleaseDigest(ReleaseDigest&&) noexcept;
  ReleaseDigest& operator=(ReleaseDigest&&) noexcept;
  ~ReleaseDigest();

  void update(std::span<const std::uint8_t> bytes);
  // Once, after the last update.
  [[nodiscard]] Blake2b512 finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Verifies a release already written to `file` whose digest was taken as it
// arrived, with the texts and order of verify_release. The older "Ed" form
// signs the bytes themselves; they are then read from the file through a
// read-only mapping. Gives the signature, whose trusted comment the caller
// still has to judge.
[[nodiscard]] Result<Signature> verify_staged_release(const std::filesystem::path& file,
                                                      const Blake2b512& digest,
                                                      std::string_view pubkey_base64,
                                                      std::string_view signature_base64);

}  // namespace kevo::update
