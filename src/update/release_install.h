#pragma once

#include "host/result.h"
#include "update/available_update.h"
#include "update/update_service.h"

namespace kevo::update {

// Downloads the release (no progress is shown), checks its signature against
// the build's public key and only then replaces the running image with it.
// Blocking; run it on a worker thread. The first failure ends it with its
// text; a release that fails verification changes nothing on disk.
[[nodiscard]] Result<void> download_and_install(const Updater& updater,
                                                const AvailableUpdate& release);

}  // namespace kevo::update
