#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/launch_info.h"

namespace kevo::host {

// Main thread. Hands `uri` to the desktop's default handler for its scheme
// (the user's browser for http and https), started with this process's
// environment changed by `environment`.
[[nodiscard]] Result<void> launch_default_for_uri(
    const std::string& uri, const std::vector<EnvironmentChange>& environment);

}  // namespace kevo::host
