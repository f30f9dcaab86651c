#include "update/release_install.h"

#include <optional>

#include "update/image_writer.h"
#include "update/installer.h"
#include "update/signature.h"
#include "update/signed_version.h"

namespace kevo::update {
namespace {

// The staging file and the digest, fed as the bytes arrive.
class StagingSink final : public ReleaseSink {
 public:
  explicit StagingSink(const ImageInstallation& installation) : installation_(installation) {}

  Result<void> begin(std::optional<std::uint64_t> total) override {
    if (total) {
      if (auto room = installation_.require_free_space(*total); !room) return room;
    }
    auto writer = ImageWriter::create(installation_.staging_path());
    if (!writer) return std::unexpected(writer.error());
    writer_.emplace(std::move(*writer));
    return {};
  }

  Result<void> take(std::span<const std::uint8_t> bytes) override {
    digest_.update(bytes);
    return writer_->write(bytes);
  }

  // After the last byte: the file closed, and the digest. Flushing it to the
  // disk is left to the installation, so that verification follows the last
  // byte at once and a refused release costs no disk wait.
  Result<Blake2b512> finish() {
    if (!writer_) return fail("the release download never started");
    if (auto finished = writer_->finish(0600, std::nullopt, Flush::Later); !finished) {
      return std::unexpected(finished.error());
    }
    return digest_.finish();
  }

 private:
  const ImageInstallation& installation_;
  std::optional<ImageWriter> writer_;
  ReleaseDigest digest_;
};

}  // namespace

Result<void> download_and_install(const Updater& updater, const AvailableUpdate& release,
                                  const InstallControls& controls) {
  if (!updater.image) return fail("the path of the running application image is unknown");
  auto installation = ImageInstallation::begin(*updater.image, updater.locations);
  if (!installation) return std::unexpected(installation.error());

  StagingSink sink(*installation);
  const DownloadOptions options{
      .max_bytes = updater.settings.limits.release_max_bytes,
      .loopback_http = updater.settings.loopback_http,
      .cancellation = controls.cancellation,
      .on_chunk = controls.on_chunk,
      .on_finished = controls.on_finished,
  };
  if (auto downloaded = download_release(release, sink, options); !downloaded) return downloaded;
  auto digest = sink.finish();
  if (!digest) return std::unexpected(digest.error());

  auto signature = verify_staged_release(installation->staging_path(), *digest,
                                         updater.settings.pubkey, release.signature);
  if (!signature) return std::unexpected(signature.error());
  // After the signature holds, so that its failure texts come first.
  if (auto same = require_signed_version(signature->trusted_comment, release.version); !same) {
    return same;
  }
  controls.on_verified();
  if (controls.cancellation != nullptr && controls.cancellation->cancelled()) {
    return fail("the update was cancelled");
  }
  return installation->complete(updater.settings.limits.release_max_bytes, controls.on_stage);
}

}  // namespace kevo::update
