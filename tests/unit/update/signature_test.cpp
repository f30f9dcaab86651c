/*
 * Runs verify_release over a table of good and damaged inputs and compares each verdict with the
 * expected one, down to the exact error text. The suite setup has the real minisign command sign
 * one random release with two key pairs and keeps the results as text in a shared static. Each
 * table row holds a function that derives its inputs from that shared release, mostly by editing
 * one line or one decoded record of a minisign file. Where a row allows it, `minisign -V` then
 * judges the same files and must reach the same verdict.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/minisign_cli.h"
#include "support/scratch_dir.h"
#include "update/minisign.h"

namespace kevo::update {
namespace {

using test::Bytes;

// These texts are compared for equality with the error of verify_release, so a change of wording
// there has to be repeated here.
constexpr std::string_view kOtherKey =
    "The signature was created with a different key than the one provided";
constexpr std::string_view kFailed = "The signature verification failed";
constexpr std::string_view kEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kAlgorithm =
    "This signature algorithm is not supported by this implementation";
// Follows the name of the offending input; not_utf8() joins the two parts.
constexpr std::string_view kNotUtf8Tail =
    " is not UTF-8 text once decoded from base64; the signature must be the contents of the "
    "signature file produced by the release packaging, given as a string";

// What verify_release is given: the release, and the two files as text
// (encoded to base64 as the setting and the manifest carry them) unless a
// case replaces the base64 itself.
struct Inputs {
  // Flipping or appending bytes here alters the release while both signature files stay as they
  // were made.
  Bytes data;
  std::string pubkey_file;
  std::string signature_file;
  // When set, this goes to verify_release as it stands, and the matching file text is then seen by
  // the oracle alone, if it is asked.
  std::optional<std::string> pubkey_base64;
  std::optional<std::string> signature_base64;
};

// Releases signed by the real minisign command, made once for the suite.
struct SignedRelease {
  Bytes data;
  std::string pubkey;            // key A's public-key file
  std::string prehashed;         // signature by key A, default form ("ED")
  std::string legacy;            // signature by key A, legacy form ("Ed")
  std::string by_other_key;      // signature by key B
  std::string other_key_pubkey;  // key B's public-key file
};

std::string text_of(const std::filesystem::path& path) {
  const Bytes bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// A final line feed adds no empty last line, and a carriage return stays part of its line. A
// minisign signature file gives four lines: untrusted comment, signature record, trusted comment,
// global signature.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Puts `end` after the last line too, so join(lines_of(text)) gives back a text that ends in a
// line feed unchanged.
std::string join(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + std::string(end);
  return text;
}

// Applies `change` to the bytes that line `index` of a minisign file encodes.
std::string with_record(const std::string& file, std::size_t index,
                        const std::function<void(Bytes&)>& change) {
  // `index` counts from zero, and at() throws when the file has fewer lines. The changed record is
  // encoded again, so it stays valid base64 even when `change` alters its length; a failure then
  // comes from the record's content or size.
  auto lines = lines_of(file);
  auto record = decode_base64(lines.at(index));
  if (!record) throw std::runtime_error("fixture line is not base64");
  change(*record);
  lines.at(index) = test::to_base64(*record);
  return join(lines);
}

// Replaces the line as raw text without any base64 step, which suits the comment lines and
// deliberately malformed records.
std::string with_line(const std::string& file, std::size_t index, std::string line) {
  auto lines = lines_of(file);
  lines.at(index) = std::move(line);
  return join(lines);
}

// Unlike with_line() this does no range check: `index` must be below the number of lines.
std::string without_line(const std::string& file, std::size_t index) {
  auto lines = lines_of(file);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
  return join(lines);
}

// The record on the second line of a public-key file is 2 algorithm bytes, 8 key id bytes and the
// 32-byte key, so the id is bytes 2 to 9. A signature record begins with the same two fields,
// followed by a 64-byte signature.
Bytes key_id_of(const std::string& pubkey_file) {
  auto record = decode_base64(lines_of(pubkey_file).at(1));
  return Bytes(record->begin() + 2, record->begin() + 10);
}

// Returns a change for with_record(). XOR with 1 is certain to alter the byte, and at() throws if
// the offset is outside the record. In a signature record offset 5 hits the key id and offset 40
// the signature itself; in the 64-byte global signature, 63 is the last byte.
auto flip(std::size_t offset) {
  return [offset](Bytes& bytes) { bytes.at(offset) ^= 0x01; };
}

// Whether the real minisign command is asked about the same inputs: it must
// accept exactly what we accept. It cannot be asked about the outer base64
// layer, and it does not require the files to be UTF-8 text.
enum class Oracle { Ask, Skip };

// `make` is a function rather than ready inputs because the table is built during static
// initialisation, before SetUpTestSuite() has signed anything.
struct VerifyCase {
  std::string name;
  std::function<Inputs(const SignedRelease&)> make;
  std::optional<std::string> failure;  // nothing: the release verifies
  Oracle oracle = Oracle::Ask;
};

// Pairs the untouched release and key A's public key with any signature text. Cases that need
// another key or other data modify the returned copy, which leaves the shared release intact.
Inputs signed_by(const SignedRelease& release, const std::string& signature) {
  return {release.data, release.pubkey, signature, std::nullopt, std::nullopt};
}

// Key generation and signing start external processes, so they happen once per suite, and the
// cases read the result through a const reference.
class VerifyRelease : public testing::TestWithParam<VerifyCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::ScratchDir>();
    const auto key_a = test::generate_minisign_keys(dir_->path(), "a");
    const auto key_b = test::generate_minisign_keys(dir_->path(), "b");
    const auto file = *dir_ / "KevoMusic_1.56.0_amd64.AppImage";
    // The fixed seed gives the same 307200 bytes on each run, and the size keeps offset 123456,
    // which one case flips, inside the data.
    release_.data = test::random_bytes(300 * 1024, 7);
    test::write_file(file, release_.data);
    // The trusted comment is covered by the global signature, so altering it later must make
    // verification fail.
    const std::string comment = "timestamp:1700000000\tfile:KevoMusic_1.56.0_amd64.AppImage";
    using test::SignatureForm;
    release_.pubkey = text_of(key_a.public_key);
    release_.other_key_pubkey = text_of(key_b.public_key);
    release_.prehashed = text_of(
        test::minisign_sign(key_a, file, SignatureForm::Prehashed, comment, *dir_ / "a.sig"));
    release_.legacy =
        text_of(test::minisign_sign(key_a, file, SignatureForm::Legacy, comment, *dir_ / "l.sig"));
    release_.by_other_key = text_of(
        test::minisign_sign(key_b, file, SignatureForm::Prehashed, comment, *dir_ / "b.sig"));
  }
  // The cases work from the copies in release_, so the folder is not read again once setup is
  // done.
  static void TearDownTestSuite() { dir_.reset(); }

  static inline std::unique_ptr<test::ScratchDir> dir_;
  static inline SignedRelease release_;
};

TEST_P(VerifyRelease, GivesTheExpectedVerdict) {
  const VerifyCase& c = GetParam();
  const Inputs in = c.make(release_);
  // The file text is encoded here, so a case normally describes plain minisign files and sets the
  // base64 only to damage that outer layer.
  const std::string pubkey =
      in.pubkey_base64.value_or(test::to_base64(test::bytes_of(in.pubkey_file)));
  const std::string signature =
      in.signature_base64.value_or(test::to_base64(test::bytes_of(in.signature_file)));

  const auto verdict = verify_release(in.data, pubkey, signature);

  if (c.failure) {
    // ASSERT ends the test here if the release verified, since error() may only be read when there
    // is no value.
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(verdict.error().text, *c.failure);
  } else {
    // The streamed message is evaluated only when the expectation fails, which is exactly when an
    // error exists to be read.
    EXPECT_TRUE(verdict.has_value()) << verdict.error().text;
  }
  if (c.oracle == Oracle::Ask) {
    test::ScratchDir files;
    test::write_file(files / "pub", test::bytes_of(in.pubkey_file));
    test::write_file(files / "sig", test::bytes_of(in.signature_file));
    test::write_file(files / "data", in.data);
    // Compares with our verdict rather than with the expected failure, so a disagreement shows up
    // in either direction. Only acceptance is compared, not the wording of the error.
    EXPECT_EQ(test::minisign_verifies(files / "pub", files / "sig", files / "data"),
              verdict.has_value())
        << "minisign -V disagrees";
  }
}

std::string not_utf8(std::string_view input) {
  return std::string(input) + std::string(kNotUtf8Tail);
}

// Fields are name, inputs, expected error and oracle. A row that leaves out the last one is also
// put to the real command; rows about the outer base64, UTF-8 or the free first comment opt out.
const VerifyCase kCases[] = {
    {"PrehashedSignatureVerifies", [](const SignedRelease& r) { return signed_by(r, r.prehashed); },
     std::nullopt},
    {"LegacySignatureVerifies", [](const SignedRelease& r) { return signed_by(r, r.legacy); },
     std::nullopt},
    {"CrlfLineEndsVerify",
     [](const SignedRelease& r) {
       // The trusted comment was signed without a carriage return, so this verifies only if the
       // line end is stripped in full before the global signature is checked.
       return Inputs{r.data, join(lines_of(r.pubkey), "\r\n"), join(lines_of(r.prehashed), "\r\n"),
                     std::nullopt, std::nullopt};
     },
     std::nullopt},
    {"LastLineWithoutLineFeedVerifies",
     [](const SignedRelease& r) {
       std::string signature = r.prehashed;
       signature.pop_back();
       return signed_by(r, signature);
     },
     std::nullopt},
    {"SignatureByAnotherKeyNamesTheKey",
     [](const SignedRelease& r) { return signed_by(r, r.by_other_key); }, std::string(kOtherKey)},
    // Catches a verifier that trusts the key id instead of checking the signature.
    {"AnotherKeyWithBorrowedKeyIdFails",
     [](const SignedRelease& r) {
       // With key A's id in bytes 2 to 9 the signature passes the key id comparison, so the
       // expected error moves from kOtherKey to kFailed.
       const Bytes id = key_id_of(r.pubkey);
       return signed_by(r, with_record(r.by_other_key, 1, [&](Bytes& record) {
                          std::copy(id.begin(), id.end(), record.begin() + 2);
                        }));
     },
     std::string(kFailed)},
    {"FlippedKeyIdInSignatureNamesTheKey",
     [](const SignedRelease& r) { return signed_by(r, with_record(r.prehashed, 1, flip(5))); },
     std::string(kOtherKey)},
    {"FlippedByteInPrehashedReleaseFails",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       in.data.at(123456) ^= 0x80;
       return in;
     },
     std::string(kFailed)},
    {"FlippedByteInLegacyReleaseFails",
     [](const SignedRelease& r) {
       // The legacy form signs the file's bytes directly while the default form signs a hash of
       // them, so each needs its own damaged-release case.
       Inputs in = signed_by(r, r.legacy);
       in.data.back() ^= 0x01;
       return in;
     },
     std::string(kFailed)},
    {"ReleaseWithOneByteMoreFails",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       in.data.push_back(0);
       return in;
     },
     std::string(kFailed)},
    {"FlippedByteInSignatureFails",
     [](const SignedRelease& r) { return signed_by(r, with_record(r.prehashed, 1, flip(40))); },
     std::string(kFailed)},
    // The algorithm bytes are not signed; calling a prehashed signature
    // legacy must still fail, because the message is then the wrong one.
    {"PrehashedSignatureRelabelledLegacyFails",
     [](const SignedRelease& r) {
       return signed_by(r, with_record(r.prehashed, 1, [](Bytes& record) { record[1] = 'd'; }));
     },
     std::string(kFailed)},
    {"FlippedByteInTrustedCommentFails",
     [](const SignedRelease& r) {
       std::string comment = lines_of(r.prehashed).at(2);
       // Turns the final 'e' (0x65) into 'd' (0x64). The text stays valid UTF-8 with its prefix
       // intact, which leaves the global signature as the only check that can object.
       comment.back() ^= 0x01;
       return signed_by(r, with_line(r.prehashed, 2, comment));
     },
     std::string(kFailed)},
    {"FlippedByteInGlobalSignatureFails",
     [](const SignedRelease& r) { return signed_by(r, with_record(r.prehashed, 3, flip(63))); },
     std::string(kFailed)},
    // minisign itself wants "untrusted comment: " here; the first line is a
    // free comment for the updater.
    {"UntrustedCommentIsNotExamined",
     [](const SignedRelease& r) { return signed_by(r, with_line(r.prehashed, 0, "")); },
     std::nullopt, Oracle::Skip},
    {"SignatureTextNotBase64NamesTheByte",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       std::string text = test::to_base64(test::bytes_of(r.prehashed));
       // '-' belongs to the URL-safe base64 alphabet but not to the standard one, so this also
       // shows that the two are not mixed.
       text[20] = '-';
       in.signature_base64 = text;
       return in;
     },
     std::string("Invalid base64 byte 0x2D ('-') at offset 20"), Oracle::Skip},
    {"PubkeyTextNotBase64NamesTheByte",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       // The encoded file is 152 characters long, 38 groups of four, so the added line feed sits
       // at offset 152, just past the end. Trailing whitespace is therefore an error and is not
       // trimmed.
       in.pubkey_base64 = test::to_base64(test::bytes_of(r.pubkey)) + "\n";
       return in;
     },
     std::string("Invalid base64 byte 0x0A at offset 152"), Oracle::Skip},
    {"SignatureNotUtf8NamesTheSignature",
     [](const SignedRelease& r) {
       // The bytes FF and FE occur nowhere in UTF-8. They sit in the otherwise unexamined first
       // line, so only a check of the whole text finds them.
       return signed_by(r, with_line(r.prehashed, 0, "untrusted comment: \xFF\xFE"));
     },
     not_utf8("The update signature"), Oracle::Skip},
    {"PubkeyNotUtf8NamesThePubkey",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       // C0 AF is an overlong encoding of '/', which a lenient decoder would let through.
       in.pubkey_file = with_line(r.pubkey, 0, "untrusted comment: \xC0\xAF");
       return in;
     },
     not_utf8("The update public key"), Oracle::Skip},
    {"MissingGlobalSignatureLine",
     [](const SignedRelease& r) { return signed_by(r, without_line(r.prehashed, 3)); },
     std::string(kEncoding)},
    {"MissingTrustedCommentPrefix",
     [](const SignedRelease& r) {
       return signed_by(r, with_line(r.prehashed, 2, "trusted comment:no space"));
     },
     std::string(kEncoding)},
    {"SignatureOfOneLineOnly",
     [](const SignedRelease& r) { return signed_by(r, lines_of(r.prehashed).at(0)); },
     std::string(kEncoding)},
    {"PubkeyWithoutKeyLine",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       in.pubkey_file = lines_of(r.pubkey).at(0) + "\n";
       return in;
     },
     std::string(kEncoding)},
    {"EmptyPubkey",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       // An empty file encodes to an empty string, which passes the base64 and UTF-8 steps and is
       // refused only when its lines are parsed.
       in.pubkey_file.clear();
       return in;
     },
     std::string(kEncoding)},
    {"SignatureRecordOneByteShort",
     [](const SignedRelease& r) {
       // 73 bytes instead of 74 still encode to valid base64, so it is the length check that must
       // refuse the record.
       return signed_by(r, with_record(r.prehashed, 1, [](Bytes& b) { b.pop_back(); }));
     },
     std::string(kEncoding)},
    {"SignatureRecordOneByteLong",
     [](const SignedRelease& r) {
       return signed_by(r, with_record(r.prehashed, 1, [](Bytes& b) { b.push_back(0); }));
     },
     std::string(kEncoding)},
    {"GlobalSignatureOneByteShort",
     [](const SignedRelease& r) {
       return signed_by(r, with_record(r.prehashed, 3, [](Bytes& b) { b.pop_back(); }));
     },
     std::string(kEncoding)},
    {"PubkeyRecordOneByteShort",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       in.pubkey_file = with_record(r.pubkey, 1, [](Bytes& b) { b.pop_back(); });
       return in;
     },
     std::string(kEncoding)},
    {"SignatureLineNotBase64",
     [](const SignedRelease& r) {
       std::string line = lines_of(r.prehashed).at(1);
       // Bad base64 inside the file gives the general encoding error, whereas bad base64 in the
       // outer layer names the byte and its offset.
       line[7] = '*';
       return signed_by(r, with_line(r.prehashed, 1, line));
     },
     std::string(kEncoding)},
    {"UnknownSignatureAlgorithm",
     [](const SignedRelease& r) {
       // Makes the algorithm "EF", which is neither "ED" nor "Ed".
       return signed_by(r, with_record(r.prehashed, 1, [](Bytes& b) { b[1] = 'E' + 1; }));
     },
     std::string(kAlgorithm)},
    {"PubkeyAlgorithmMustBeEd",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       // "ED" is a valid algorithm for a signature but not for a public key, which must say "Ed"
       // whichever form the signature has.
       in.pubkey_file = with_record(r.pubkey, 1, [](Bytes& b) { b[1] = 'D'; });
       return in;
     },
     std::string(kAlgorithm)},
    {"FlippedByteInPubkeyFails",
     [](const SignedRelease& r) {
       Inputs in = signed_by(r, r.prehashed);
       // Offset 20 is past the algorithm and key id, within the key itself. The ids still match,
       // so the failure is kFailed and not kOtherKey.
       in.pubkey_file = with_record(r.pubkey, 1, flip(20));
       return in;
     },
     std::string(kFailed)},
};

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, VerifyRelease, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
