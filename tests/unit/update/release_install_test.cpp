#include "update/release_install.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "check_update_host.h"
#include "support/file_bytes.h"
#include "support/minisign_cli.h"
#include "support/scratch_dir.h"

namespace kevo::update {
namespace {

using test::Bytes;
using test::bytes_of;

// What the host serves, and what is signed with which key.
enum class Signer { BuildKey, OtherKey };

struct InstallCase {
  std::string name;
  int status = 200;
  std::string served;
  std::string signed_content;  // what the signature covers
  Signer signer = Signer::BuildKey;
  std::optional<std::string> failure = {};  // nullopt: the served file is installed

  friend void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadAndInstall : public UpdateHostTest, public testing::WithParamInterface<InstallCase> {
 protected:
  test::ScratchDir scratch;
  test::MinisignKeys build_key = test::generate_minisign_keys(scratch.path(), "build");
  test::MinisignKeys other_key = test::generate_minisign_keys(scratch.path(), "other");
};

TEST_P(DownloadAndInstall, VerifiesBeforeTouchingTheImage) {
  const InstallCase& c = GetParam();
  const auto image = scratch / "KevoMusic.AppImage";
  const Bytes old_image = bytes_of("#!/bin/sh\necho old\n");
  test::write_file(image, old_image, 0750);

  const auto signed_file = scratch / "signed";
  test::write_file(signed_file, bytes_of(c.signed_content));
  const auto signature =
      test::minisign_sign(c.signer == Signer::BuildKey ? build_key : other_key, signed_file,
                          test::SignatureForm::Prehashed, "t", scratch / "signed.minisig");
  server.route("/KevoMusic.AppImage", test::Response(c.status, c.served));

  Updater updater;
  updater.settings.pubkey = test::to_base64(test::read_file(build_key.public_key));
  updater.image = image;
  updater.locations.tmpdir = scratch.path().string();
  AvailableUpdate release;
  release.download_url = at("/KevoMusic.AppImage");
  release.signature = test::to_base64(test::read_file(signature));

  auto installed = download_and_install(updater, release);
  if (c.failure) {
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, *c.failure);
    EXPECT_EQ(test::read_file(image), old_image) << "the image is left as it was";
  } else {
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(test::read_file(image), bytes_of(c.served));
  }
  EXPECT_EQ(test::mode_of(image), 0750u) << "the image keeps its mode bits";
  EXPECT_TRUE(test::entries_named(scratch.path(), "kevo-update-").empty());
}

INSTANTIATE_TEST_SUITE_P(
    ReleaseInstall, DownloadAndInstall,
    testing::Values(InstallCase{.name = "SignedReleaseReplacesTheImage",
                                .served = "#!/bin/sh\necho new\n",
                                .signed_content = "#!/bin/sh\necho new\n"},
                    InstallCase{.name = "MissingReleaseFailsWithTheStatusText",
                                .status = 404,
                                .served = "gone",
                                .signed_content = "gone",
                                .failure = "`Download request failed with status: 404 Not Found`"},
                    InstallCase{.name = "ReleaseThatWasNotSignedFailsVerification",
                                .served = "#!/bin/sh\necho tampered\n",
                                .signed_content = "#!/bin/sh\necho new\n",
                                .failure = "The signature verification failed"},
                    InstallCase{
                        .name = "ReleaseSignedWithAnotherKeyFails",
                        .served = "#!/bin/sh\necho new\n",
                        .signed_content = "#!/bin/sh\necho new\n",
                        .signer = Signer::OtherKey,
                        .failure = "The signature was created with a different key than the one "
                                   "provided"}),
    [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
