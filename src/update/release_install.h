#pragma once

#include "base/result.h"
#include "net/cancellation.h"
#include "update/download.h"
#include "update/installer.h"
#include "update/update_check.h"
#include "update/updater.h"

namespace kevo::update {

// What one installation reports and how it can be stopped.
struct InstallControls {
  net::Cancellation* cancellation = nullptr;
  ChunkCallback on_chunk = [](std::size_t, std::optional<std::uint64_t>) {};
  FinishedCallback on_finished = [] {};
  // After the signature and the signed version held, before installing.
  std::function<void()> on_verified = [] {};
  // The installation's steps, as each begins (see InstallStage).
  InstallProgress on_stage = {};
};

// Streams the release into a staging file in a working directory on the
// image's file system, taking its BLAKE2b-512 digest on the way; then checks
// the signature against the build's public key and the signed version
// against the offered one, and only then replaces the running image.
// Blocking; run it on a worker thread. The first failure ends it with its
// text; whatever fails (a cancel included) only the staging file goes, the
// image stays as it was.
[[nodiscard]] Result<void> download_and_install(const Updater& updater,
                                                const AvailableUpdate& release,
                                                const InstallControls& controls = {});

}  // namespace kevo::update
