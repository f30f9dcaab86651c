#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/launch_info.h"

namespace kevo::app {

// Whether a page's request for a new window goes to the user's browser:
// http and https addresses only. Anything else (javascript:, file:, data:,
// an empty address) is refused.
[[nodiscard]] bool opens_in_browser(std::string_view url);

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The environment the browser gets: the desktop session's own. Inside the
// application image the image's library and module paths are taken back out
// (the caller's values, saved by the image's entry script, are restored), so
// the browser never loads the image's libraries. Outside an image: nothing.
[[nodiscard]] std::vector<host::EnvironmentChange> browser_environment(
    const EnvironmentLookup& lookup);

}  // namespace kevo::app
