/*
 * Signs release bytes with a freshly made key, serves them from a test host and builds the
 * matching offer and updater. The constructor makes the key pair; offer() signs with its secret
 * half and updater() hands out the public half, so an offer and its updater must come from the
 * same object. The file on disk and the route share one numbered name.
 */
#include "offered_release.h"

#include <stdexcept>

namespace kevo::test {

// folder_ is declared before keys_, so it is already set when the keys are generated in it.
OfferedReleases::OfferedReleases(std::filesystem::path folder)
    : folder_(std::move(folder)), keys_(generate_minisign_keys(folder_, "release")) {}

update::AvailableUpdate OfferedReleases::offer(HttpsServer& host, const Bytes& release,
                                               bool announce_length) {
  // Counting up from release-1 gives each offer its own file, signature and route.
  const std::string name = "release-" + std::to_string(++offered_);
  const auto file = folder_ / name;
  write_file(file, release);
  const auto signature =
      minisign_sign(keys_, file, SignatureForm::Prehashed,
                    "timestamp:1700000000\tfile:KevoMusic.AppImage\thashed\tversion:1.56.0",
                    folder_ / (name + ".minisig"));
  Response response(200, std::string(release.begin(), release.end()));
  host.route("/" + name, announce_length ? response : response.chunked(64 * 1024));

  auto version = update::parse_version("1.56.0");
  auto current = update::parse_version("1.55.1");
  auto address = update::parse_url(host.url("/" + name));
  if (!version || !current || !address) throw std::logic_error("a fixed offer did not parse");
  update::AvailableUpdate update;
  update.version = std::move(*version);
  update.current_version = std::move(*current);
  update.target = "linux";
  update.download_url = std::move(*address);
  // The whole signature file is encoded, comment lines included.
  update.signature = to_base64(read_file(signature));
  return update;
}

update::Updater OfferedReleases::updater(const std::filesystem::path& image,
                                         const update::WorkingDirInputs& locations,
                                         std::uint64_t max_bytes) const {
  update::Updater updater;
  updater.settings.pubkey = to_base64(read_file(keys_.public_key));
  updater.settings.limits.release_max_bytes = max_bytes;
  updater.settings.loopback_http = update::LoopbackHttp::Allowed;
  updater.image = image;
  updater.locations = locations;
  return updater;
}

}  // namespace kevo::test
