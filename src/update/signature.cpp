/*
 * Checks a release against a minisign public key. Both entry points run the same sequence: parse
 * the key, parse the signature, initialise libsodium and compare key ids, then check two Ed25519
 * signatures in check_signatures. They differ in where the signed bytes come from: verify_release
 * works on a buffer in memory, while verify_staged_release is handed a digest taken earlier and
 * opens the file only for the older form. ReleaseDigest produces such a digest by any number of
 * updates followed by one finish.
 */
#include "update/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "system/unique_fd.h"
#include "update/os_error.h"

namespace kevo::update {
namespace {

// libsodium takes keys and signatures as bare pointers and reads a fixed number of bytes, so a
// shorter array would be read past its end. A size mismatch stops the build here instead.
static_assert(sizeof(PublicKey{}.key) == crypto_sign_PUBLICKEYBYTES);
static_assert(sizeof(Signature{}.signature) == crypto_sign_BYTES);
static_assert(sizeof(Signature{}.global_signature) == crypto_sign_BYTES);
static_assert(sizeof(Blake2b512) == crypto_generichash_BYTES_MAX);

constexpr std::string_view kVerificationFailed = "The signature verification failed";

// The digest is taken in pieces so that one call never hands libsodium more
// than it can count in its length type on any platform.
constexpr std::size_t kHashPiece = std::size_t{1} << 30;

// The signature is passed without its length, so the caller must supply crypto_sign_BYTES bytes.
// libsodium answers 0 for a valid signature, hence the comparison.
bool ed25519_verifies(std::span<const std::uint8_t> signature,
                      std::span<const std::uint8_t> message, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.key.data()) == 0;
}

Result<void> ready_and_same_key(const PublicKey& key, const Signature& signature) {
  // sodium_init picks the fastest BLAKE2b and Ed25519 code for this CPU; it
  // is cheap and safe to call from any thread, any number of times.
  if (sodium_init() < 0) return fail("The cryptography library could not be initialised");
  // Equal ids only show that the right key was picked and give a clearer error when it was not.
  // The proof is left to the Ed25519 checks that follow.
  if (signature.key_id != key.key_id) {
    return fail("The signature was created with a different key than the one provided");
  }
  return {};
}

// `message` is the digest for the prehashed form, the release for the older.
Result<void> check_signatures(std::span<const std::uint8_t> message, const PublicKey& key,
                              const Signature& signature) {
  if (!ed25519_verifies(signature.signature, message, key)) {
    return fail(std::string(kVerificationFailed));
  }
  // The global signature covers the raw signature bytes followed directly by the trusted comment,
  // with nothing between them: a 20-byte comment gives a message of 64 + 20 = 84 bytes. This ties
  // the comment to this one signature, so altering either makes the second check fail.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!ed25519_verifies(signature.global_signature, global_message, key)) {
    return fail(std::string(kVerificationFailed));
  }
  return {};
}

// A read-only mapping of a whole file; an empty file maps to no bytes.
class MappedFile {
 public:
  static Result<MappedFile> open(const std::filesystem::path& path) {
    system::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return fail_errno();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail_errno();
    MappedFile file;
    file.size_ = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file returns early with data_ still null, which
    // bytes() turns into an empty span.
    if (file.size_ == 0) return file;
    void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // mmap reports failure as MAP_FAILED, which is not null. Storing the pointer only after this
    // test keeps the destructor from unmapping an invalid address.
    if (data == MAP_FAILED) return fail_errno();
    file.data_ = data;
    return file;
  }
  // The source is left null and empty, so exactly one object unmaps the region.
  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const {
    if (data_ == nullptr) return {};
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  MappedFile() = default;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

struct ReleaseDigest::State {
  crypto_generichash_state hash;
};

ReleaseDigest::ReleaseDigest() : state_(std::make_unique<State>()) {
  // A failed initialisation shows again, with its text, in the verification.
  if (sodium_init() < 0) return;
  // A null key of length 0 selects the unkeyed hash. The output length given here must equal the
  // one finish asks for, 64 bytes in both places.
  crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}
// The special members are defaulted here because unique_ptr can delete a State only where that
// type is complete, and the header merely declares it.
ReleaseDigest::ReleaseDigest(ReleaseDigest&&) noexcept = default;
ReleaseDigest& ReleaseDigest::operator=(ReleaseDigest&&) noexcept = default;
ReleaseDigest::~ReleaseDigest() = default;

void ReleaseDigest::update(std::span<const std::uint8_t> bytes) {
  // A buffer of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB, which hash the same as one call. An
  // empty span makes no call at all.
  for (std::size_t offset = 0; offset < bytes.size(); offset += kHashPiece) {
    const std::size_t length = std::min(kHashPiece, bytes.size() - offset);
    crypto_generichash_update(&state_->hash, bytes.data() + offset, length);
  }
}

Blake2b512 ReleaseDigest::finish() {
  Blake2b512 digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  return digest;
}

Result<void> verify_release(std::span<const std::uint8_t> data, std::string_view pubkey_base64,
                            std::string_view signature_base64) {
  auto key = parse_public_key(pubkey_base64);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature(signature_base64);
  if (!signature) return std::unexpected(signature.error());
  if (auto ready = ready_and_same_key(*key, *signature); !ready) return ready;
  if (signature->algorithm == SignatureAlgorithm::Prehashed) {
    ReleaseDigest digest;
    digest.update(data);
    // The span refers to the temporary array from finish, which lives until this full expression
    // ends and so outlasts the check.
    return check_signatures(digest.finish(), *key, *signature);
  }
  return check_signatures(data, *key, *signature);
}

Result<Signature> verify_staged_release(const std::filesystem::path& file, const Blake2b512& digest,
                                        std::string_view pubkey_base64,
                                        std::string_view signature_base64) {
  auto key = parse_public_key(pubkey_base64);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature(signature_base64);
  if (!signature) return std::unexpected(signature.error());
  if (auto ready = ready_and_same_key(*key, *signature); !ready) {
    return std::unexpected(ready.error());
  }
  Result<void> checked;
  if (signature->algorithm == SignatureAlgorithm::Prehashed) {
    checked = check_signatures(digest, *key, *signature);
  } else {
    // The mapping has to stay in scope until check_signatures returns, since bytes() only views
    // it.
    auto mapped = MappedFile::open(file);
    if (!mapped) return std::unexpected(mapped.error());
    checked = check_signatures(mapped->bytes(), *key, *signature);
  }
  if (!checked) return std::unexpected(checked.error());
  return std::move(*signature);
}

}  // namespace kevo::update
