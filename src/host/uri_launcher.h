#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/result.h"

namespace kevo::host {

// One variable of the environment a launched program gets: set to `value`,
// or removed when there is none.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
};

// Main thread. Hands `uri` to the desktop's default handler for its scheme
// (the user's browser for http and https), started with this process's
// environment changed by `environment`.
[[nodiscard]] Result<void> launch_default_for_uri(
    const std::string& uri, const std::vector<EnvironmentChange>& environment);

}  // namespace kevo::host
