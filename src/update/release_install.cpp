#include "update/release_install.h"

#include "update/download.h"
#include "update/installer.h"
#include "update/signature.h"

namespace kevo::update {

Result<void> download_and_install(const Updater& updater, const AvailableUpdate& release) {
  auto data = download_release(
      release, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (!data) return std::unexpected(data.error());
  if (auto verified = verify_release(*data, updater.settings.pubkey, release.signature);
      !verified) {
    return verified;
  }
  if (!updater.image) return fail("the path of the running application image is unknown");
  return install_appimage(*updater.image, *data, updater.locations);
}

}  // namespace kevo::update
