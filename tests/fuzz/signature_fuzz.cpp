// Fuzzes the minisign readers: the strict base64 decoder (checked against
// libsodium's), the public-key and signature parsers on raw file text, and
// verification with a well-formed key.

#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "update/base64.h"
#include "update/minisign.h"
#include "update/signature.h"

namespace {

using kevo::update::decode_base64;

std::string to_base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

// What we accept, libsodium's decoder accepts with the same meaning. On
// ASCII text the two agree exactly; libsodium 1.0.18 also takes some bytes
// above 0x7F for symbols ("\xDC\xDC\xDC\xDC" decodes to three bytes there),
// which is why the updater has a decoder of its own.
void check_against_libsodium(std::string_view text) {
  std::vector<unsigned char> theirs(text.size() / 4 * 3 + 3);
  std::size_t their_length = 0;
  const bool they_accept =
      sodium_base642bin(theirs.data(), theirs.size(), text.data(), text.size(), nullptr,
                        &their_length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0;
  const auto ours = decode_base64(text);
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ours && !they_accept) std::abort();
  if (ascii && ours.has_value() != they_accept) std::abort();
  if (ours &&
      (ours->size() != their_length || !std::equal(ours->begin(), ours->end(), theirs.begin()))) {
    std::abort();
  }
}

// A key that parses, so that signatures reach verification.
constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key CB4A2C6214CCE9DE\n"
    "RWTe6cwUYixKyze/SOalvTtn6Jlo2Ylz6dDSpd/g3lH+NPg/hkDNcg4k\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      check_against_libsodium(rest);
      break;
    case 1:
      (void)kevo::update::parse_public_key(to_base64(rest));
      break;
    case 2:
      (void)kevo::update::parse_signature(to_base64(rest));
      break;
    default: {
      static const std::string key = to_base64(kPublicKeyFile);
      const std::vector<std::uint8_t> release = {'K', 'e', 'v', 'o'};
      (void)kevo::update::verify_release(release, key, to_base64(rest));
      break;
    }
  }
  return 0;
}
