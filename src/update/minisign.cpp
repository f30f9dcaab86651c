#include "update/minisign.h"

#include <glib.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ranges>
#include <vector>

namespace kevo::update {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string describe_byte(unsigned char byte) {
  char text[16];
  if (byte >= 0x20 && byte < 0x7F) {
    std::snprintf(text, sizeof text, "0x%02X ('%c')", byte, byte);
  } else {
    std::snprintf(text, sizeof text, "0x%02X", byte);
  }
  return text;
}

std::string invalid_byte(std::string_view text, std::size_t offset) {
  return "Invalid base64 byte " + describe_byte(static_cast<unsigned char>(text[offset])) +
         " at offset " + std::to_string(offset);
}

bool is_symbol(char c) {
  return kAlphabet.find(c) != std::string_view::npos;
}

// libsodium says only that a text is refused; this names the first fault the
// way a reader of the manifest can act on it.
std::optional<std::string> find_fault(std::string_view text) {
  // The symbols end at the first "="; all that may follow is the padding.
  const std::size_t padding_at = std::min(text.find('='), text.size());
  for (std::size_t i = 0; i < padding_at; ++i) {
    if (!is_symbol(text[i])) return invalid_byte(text, i);
  }
  std::size_t padding = 0;
  while (padding_at + padding < text.size() && text[padding_at + padding] == '=') ++padding;
  if (const std::size_t after = padding_at + padding; after < text.size()) {
    // "Zg==\n" has a stray byte after the padding; "Zg==Zg==" has the
    // padding in the wrong place.
    return invalid_byte(text, is_symbol(text[after]) ? padding_at : after);
  }
  if (text.size() % 4 != 0) {
    return "Invalid base64 length " + std::to_string(text.size()) +
           ": not a multiple of 4 characters";
  }
  // A final group of one symbol ("Z===") holds no whole byte.
  if (padding > 2 || padding_at % 4 == 1) return invalid_byte(text, padding_at);
  // The last symbol may carry bits beyond the last whole byte; they must be
  // zero, or two different texts ("Zh==", "Zg==") would decode to the same bytes.
  const std::size_t unused_bits = padding_at % 4 == 2 ? 4 : padding_at % 4 == 3 ? 2 : 0;
  if (unused_bits != 0) {
    const std::size_t last = padding_at - 1;
    if ((kAlphabet.find(text[last]) & ((1U << unused_bits) - 1U)) != 0) {
      return "Invalid base64 last symbol " + describe_byte(static_cast<unsigned char>(text[last])) +
             " at offset " + std::to_string(last) + ": its unused bits are not zero";
    }
  }
  return std::nullopt;
}

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

constexpr std::size_t kPublicKeyRecordSize = 2 + 8 + 32;
constexpr std::size_t kSignatureRecordSize = 2 + 8 + 64;
constexpr std::size_t kGlobalSignatureSize = 64;

std::unexpected<Error> invalid_encoding() {
  return fail(std::string(kInvalidEncoding));
}

// Reads a text line by line; a line ends at "\n", one "\r" before it is
// dropped, and the last line needs no terminator.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view rest_;
};

// GLib's check refuses NUL, which is well-formed UTF-8 (and may stand in a
// free comment), so each run between NULs is checked on its own.
bool is_utf8(std::string_view text) {
  for (const auto run : std::views::split(text, '\0')) {
    if (!g_utf8_validate_len(run.data(), run.size(), nullptr)) return false;
  }
  return true;
}

// The outer base64 layer: the whole file, which must then be text.
Result<std::string> decode_file_text(std::string_view base64, std::string_view what) {
  auto bytes = decode_base64(base64);
  if (!bytes) return std::unexpected(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) {
    return fail(std::string(what) +
                " is not UTF-8 text once decoded from base64; the signature must be the "
                "contents of the signature file produced by the release packaging, given as a "
                "string");
  }
  return text;
}

// An inner base64 line of the file, which must decode to exactly `size` bytes.
Result<std::vector<std::uint8_t>> decode_record(std::optional<std::string_view> line,
                                                std::size_t size) {
  if (!line) return invalid_encoding();
  auto bytes = decode_base64(*line);
  if (!bytes || bytes->size() != size) return invalid_encoding();
  return std::move(*bytes);
}

template <std::size_t N>
void copy_out(const std::vector<std::uint8_t>& from, std::size_t offset,
              std::array<std::uint8_t, N>& to) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, to.begin());
}

bool has_algorithm(const std::vector<std::uint8_t>& record, char first, char second) {
  return record[0] == static_cast<std::uint8_t>(first) &&
         record[1] == static_cast<std::uint8_t>(second);
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // libsodium 1.0.18 reads bytes above 0x7F as symbols ("\xDC\xDC\xDC\xDC"
  // decodes to three bytes), so it is asked about ASCII text only.
  const bool ascii = std::ranges::none_of(text, [](char c) { return (c & 0x80) != 0; });
  // One spare byte: libsodium wants a buffer even for an empty result.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 1);
  std::size_t length = 0;
  const char* end = nullptr;
  if (ascii &&
      sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) == 0 &&
      end == text.data() + text.size()) {
    out.resize(length);
    return out;
  }
  return fail(find_fault(text).value_or("Invalid base64 text"));
}

Result<PublicKey> parse_public_key(std::string_view pubkey_base64) {
  auto text = decode_file_text(pubkey_base64, "The update public key");
  if (!text) return std::unexpected(text.error());
  LineReader lines(*text);
  if (!lines.next()) return invalid_encoding();  // free comment
  auto record = decode_record(lines.next(), kPublicKeyRecordSize);
  if (!record) return std::unexpected(record.error());
  if (!has_algorithm(*record, 'E', 'd')) return fail(std::string(kUnsupportedAlgorithm));
  PublicKey key;
  copy_out(*record, 2, key.key_id);
  copy_out(*record, 10, key.key);
  return key;
}

Result<Signature> parse_signature(std::string_view signature_base64) {
  auto text = decode_file_text(signature_base64, "The update signature");
  if (!text) return std::unexpected(text.error());
  LineReader lines(*text);
  if (!lines.next()) return invalid_encoding();  // untrusted comment
  auto record = decode_record(lines.next(), kSignatureRecordSize);
  if (!record) return std::unexpected(record.error());
  Signature signature;
  if (has_algorithm(*record, 'E', 'D')) {
    signature.algorithm = SignatureAlgorithm::Prehashed;
  } else if (has_algorithm(*record, 'E', 'd')) {
    signature.algorithm = SignatureAlgorithm::Legacy;
  } else {
    return fail(std::string(kUnsupportedAlgorithm));
  }
  copy_out(*record, 2, signature.key_id);
  copy_out(*record, 10, signature.signature);
  const auto comment = lines.next();
  if (!comment || !comment->starts_with(kTrustedCommentPrefix)) return invalid_encoding();
  signature.trusted_comment = std::string(comment->substr(kTrustedCommentPrefix.size()));
  auto global = decode_record(lines.next(), kGlobalSignatureSize);
  if (!global) return std::unexpected(global.error());
  copy_out(*global, 0, signature.global_signature);
  return signature;
}

}  // namespace kevo::update
