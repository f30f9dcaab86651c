#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "file_bytes.h"
#include "https_server.h"
#include "minisign_cli.h"
#include "update/release_install.h"

namespace kevo::test {

// Releases the way the update host offers them, for installations through
// download_and_install, the path the update flow takes: each signed by the
// real minisign command as version 1.56.0, with a key of its own made in
// `folder`, and served by a test server.
class OfferedReleases {
 public:
  explicit OfferedReleases(std::filesystem::path folder);

  // Serves `release` on `host` (chunked, without a length, unless
  // `announce_length`) and returns the offer of it.
  [[nodiscard]] update::AvailableUpdate offer(HttpsServer& host, const Bytes& release,
                                              bool announce_length = true);

  // An updater that replaces `image`, trusts the key, takes releases (and
  // what they unpack to) up to `max_bytes`, and plain http from this
  // machine, for hosts without TLS.
  [[nodiscard]] update::Updater updater(const std::filesystem::path& image,
                                        const update::WorkingDirInputs& locations,
                                        std::uint64_t max_bytes = std::uint64_t{512} << 20) const;

 private:
  std::filesystem::path folder_;
  MinisignKeys keys_;
  int offered_ = 0;
};

}  // namespace kevo::test
