// Fuzzes the minisign readers: the strict base64 decoder (canonical texts only,
// every refusal named), the public-key and signature parsers on raw file text, and
// verification with a well-formed key.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// A strict decoder accepts only the one text that encodes its bytes, so
// encoding them again gives the input back (libsodium 1.0.18 alone would take
// "\xDC\xDC\xDC\xDC" for three bytes). A refusal names its fault: the
// generic text means our fault finder and libsodium disagree.
void check_base64(std::string_view text) {
  const auto decoded = decode_base64(text);
  if (!decoded) {
    if (decoded.error().text == "Invalid base64 text") std::abort();
    return;
  }
  if (to_base64(std::string(decoded->begin(), decoded->end())) != text) std::abort();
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
      check_base64(rest);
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
