#pragma once

#include <optional>
#include <string>

namespace kevo::host {

// The web engine's data directory: $XDG_DATA_HOME/<identifier> when that is
// an absolute path, otherwise $HOME/.local/share/<identifier>. Nothing when
// neither can be determined.
[[nodiscard]] std::optional<std::string> web_data_directory(const char* xdg_data_home,
                                                            const char* home,
                                                            const std::string& identifier);

}  // namespace kevo::host
