/*
 * Takes a release through download_and_install, from local test servers to the image on disk, and
 * checks that only a properly signed, correctly versioned application image replaces the old one.
 * Each case separates what the host serves from what the signature covers, so tampering, a foreign
 * key or a relabelled version is a matter of setting one or two fields. The fixture makes fresh
 * keys and a scratch directory for every case; the test signs, serves, installs, and then compares
 * the image, its mode and the leftovers.
 */
#include "update/release_install.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "check_update_host.h"
#include "support/app_image.h"
#include "support/file_bytes.h"
#include "support/minisign_cli.h"
#include "support/scratch_dir.h"
#include "support/tar_gz.h"

namespace kevo::update {
namespace {

using test::Bytes;
using test::bytes_of;

// What the host serves, and what is signed with which key.
enum class Signer { BuildKey, OtherKey };

// The bytes of an application image whose payload is `payload`, as text.
std::string image(std::string_view payload) {
  // Built from iterators rather than from a C string, so zero bytes inside the image are kept.
  const test::Bytes bytes = test::application_image(payload);
  return std::string(bytes.begin(), bytes.end());
}

std::string text_of(const test::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Two valid images that differ only in payload, so a tampered release can fail for its signature
// but not for its format.
const std::string kNew = image("echo new");
const std::string kTampered = image("echo tampered");
// A signed tar.gz whose image entry is an ordinary ELF file.
const std::string kArchivedElfWithoutMark =
    text_of(test::make_tar_gz({{"KevoMusic.AppImage",
                                test::elf_without_image_mark("x"),
                                0755,
                                1'700'000'000,
                                test::EntryType::Regular,
                                {}}}));
// Fields are separated by tabs, and the version field is the one compared with the offered
// version.
const std::string kSignedAs1560 =
    "timestamp:1700000000\tfile:KevoMusic.AppImage\thashed\tversion:1.56.0";

// The defaults describe a release that installs, so each case sets only what it changes.
// Designated initializers must follow the declaration order, so moving a field here breaks the
// cases that use it.
struct InstallCase {
  std::string name;
  int status = 200;
  std::string served;
  // Equal to served for an honest release; a difference stands for a file changed after signing.
  std::string signed_content;  // what the signature covers
  Signer signer = Signer::BuildKey;
  // May contain {s}, which the test replaces with the address of the running server.
  std::optional<std::string> failure = {};  // nullopt: the served file is installed
  std::string trusted_comment = kSignedAs1560;
  // The version the update claims to be, set apart from the one in the signed trusted comment so
  // that the two can disagree.
  std::string offered = "1.56.0";
  std::string address = "/KevoMusic.AppImage";  // "{plain}" for a plain http server
  std::uint64_t max_bytes = std::uint64_t{512} << 20;
  test::SignatureForm form = test::SignatureForm::Prehashed;

  // GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
  // bytes of the whole case.
  friend void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadAndInstall : public UpdateHostTest, public testing::WithParamInterface<InstallCase> {
 protected:
  // Declared before the keys, whose initializers write their files into it.
  test::ScratchDir scratch;
  test::MinisignKeys build_key = test::generate_minisign_keys(scratch.path(), "build");
  test::MinisignKeys other_key = test::generate_minisign_keys(scratch.path(), "other");
  test::HttpsServer plain;
};

// Whatever the outcome, the image must keep its mode and no staging directory may remain; on
// failure the old bytes must be there too.
TEST_P(DownloadAndInstall, VerifiesBeforeTouchingTheImage) {
  const InstallCase& c = GetParam();
  const auto image = scratch / "KevoMusic.AppImage";
  // Matches none of the served files, so a wrongly installed release cannot be mistaken for the
  // old image.
  const Bytes old_image = bytes_of("#!/bin/sh\necho old\n");
  test::write_file(image, old_image, 0750);

  const auto signed_file = scratch / "signed";
  // The signed bytes get a file of their own, so the signature can be made over something other
  // than what is served.
  test::write_file(signed_file, bytes_of(c.signed_content));
  const auto signature =
      test::minisign_sign(c.signer == Signer::BuildKey ? build_key : other_key, signed_file, c.form,
                          c.trusted_comment, scratch / "signed.minisig");
  server.route("/KevoMusic.AppImage", test::Response(c.status, c.served));
  // Both servers offer the same file, so a case with the plain address fails for the address and
  // not because nothing is found there.
  plain.route("/KevoMusic.AppImage", test::Response(c.status, c.served));

  Updater updater;
  // Always the build key, whoever signed: a case with the other key thus meets a signature the
  // updater has no key for. The whole key file is encoded, not just its key line.
  updater.settings.pubkey = test::to_base64(test::read_file(build_key.public_key));
  updater.image = image;
  // The image's own folder, so staging happens on the same file system and the search for
  // leftovers below looks in the right place.
  updater.locations.tmpdir = scratch.path().string();
  updater.settings.limits.release_max_bytes = c.max_bytes;
  AvailableUpdate release;
  // Dereferenced without a check, so a case has to give a version that parses.
  release.version = *parse_version(c.offered);
  release.download_url =
      c.address == "{plain}" ? *parse_url(plain.url("/KevoMusic.AppImage")) : at(c.address);
  release.signature = test::to_base64(test::read_file(signature));

  auto installed = download_and_install(updater, release);
  if (c.failure) {
    ASSERT_FALSE(installed);
    std::string failure = *c.failure;
    // The server's address is known only at run time, while the expected texts are fixed in the
    // table; three is the length of the placeholder.
    if (const auto at = failure.find("{s}"); at != std::string::npos) {
      failure.replace(at, 3, server.url(""));
    }
    EXPECT_EQ(installed.error().text, failure);
    EXPECT_EQ(test::read_file(image), old_image) << "the image is left as it was";
  } else {
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(test::read_file(image), bytes_of(c.served));
  }
  // Holds after success as well, because the releases that install are plain images, which carry
  // no mode of their own.
  EXPECT_EQ(test::mode_of(image), 0750u) << "the image keeps its mode bits";
  EXPECT_TRUE(test::entries_named(scratch.path(), "kevo-update-").empty())
      << "nothing of the staging is left behind";
}

// The failing cases also fix the order of the checks. A tampered file whose comment names no
// version reports the signature, so that is checked first. The relabelled release has a valid
// signature but says 1.50.0 where 99.0.0 was offered, so it gets past the signature and stops at
// the version. A signed text file with the right version passes both and is refused only for its
// format. The size case serves 4096 bytes against a maximum of 1024.
INSTANTIATE_TEST_SUITE_P(
    ReleaseInstall, DownloadAndInstall,
    testing::Values(
        InstallCase{
            .name = "SignedReleaseReplacesTheImage", .served = kNew, .signed_content = kNew},
        InstallCase{.name = "LegacySignatureIsCheckedOverTheStagedFile",
                    .served = kNew,
                    .signed_content = kNew,
                    .form = test::SignatureForm::Legacy},
        InstallCase{.name = "TamperedReleaseWithLegacySignatureFails",
                    .served = kTampered,
                    .signed_content = kNew,
                    .failure = "The signature verification failed",
                    .form = test::SignatureForm::Legacy},
        InstallCase{.name = "MissingReleaseFailsWithTheStatusText",
                    .status = 404,
                    .served = "gone",
                    .signed_content = "gone",
                    .failure = "`Download request failed with status: 404 Not Found`"},
        InstallCase{.name = "ReleaseThatWasNotSignedFailsVerification",
                    .served = kTampered,
                    .signed_content = kNew,
                    .failure = "The signature verification failed"},
        InstallCase{.name = "ReleaseSignedWithAnotherKeyFails",
                    .served = kNew,
                    .signed_content = kNew,
                    .signer = Signer::OtherKey,
                    .failure = "The signature was created with a different key than the one "
                               "provided"},
        InstallCase{.name = "RelabelledOlderReleaseIsRefused",
                    .served = image("echo 1.50.0"),
                    .signed_content = image("echo 1.50.0"),
                    .failure = "The signed release is version 1.50.0, but the update "
                               "offered version 99.0.0",
                    .trusted_comment = "timestamp:1700000000\tfile:KevoMusic."
                                       "AppImage\thashed\tversion:1.50.0",
                    .offered = "99.0.0"},
        InstallCase{.name = "SignedAsAnotherVersionIsRefused",
                    .served = kNew,
                    .signed_content = kNew,
                    .failure = "The signed release is version 1.56.0, but the update "
                               "offered version 1.57.0",
                    .offered = "1.57.0"},
        InstallCase{.name = "NoVersionInTheTrustedCommentIsRefused",
                    .served = kNew,
                    .signed_content = kNew,
                    .failure = "The signed release does not name its version in its "
                               "trusted comment",
                    .trusted_comment = "timestamp:1700000000\tfile:KevoMusic."
                                       "AppImage\thashed"},
        InstallCase{.name = "SignatureFailureComesBeforeTheVersion",
                    .served = kTampered,
                    .signed_content = kNew,
                    .failure = "The signature verification failed",
                    .trusted_comment = "no version here"},
        InstallCase{.name = "PlainHttpReleaseAddressIsRefused",
                    .served = kNew,
                    .signed_content = kNew,
                    .failure = std::string(kInsecureReleaseAddress),
                    .address = "{plain}"},
        InstallCase{.name = "SignedTextFileNeverReplacesTheImage",
                    .served = "#!/bin/sh\necho not an image\n",
                    .signed_content = "#!/bin/sh\necho not an image\n",
                    .failure = "the release is not an application image: it is not an "
                               "ELF file"},
        InstallCase{.name = "SignedArchiveOfAnElfWithoutTheMarkIsRefused",
                    .served = kArchivedElfWithoutMark,
                    .signed_content = kArchivedElfWithoutMark,
                    .failure = "the release is not an application image: it has no "
                               "\"AI\\x02\" mark at byte 8"},
        InstallCase{.name = "ReleaseOverTheBuildMaximumIsRefused",
                    .served = std::string(4096, 'x'),
                    .signed_content = std::string(4096, 'x'),
                    .failure = "response body is larger than the limit of 1024 bytes "
                               "for url ({s}/KevoMusic.AppImage)",
                    .max_bytes = 1024}),
    [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
