#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kevo::embedded {

// The default window icon, stored already decoded.
struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, rows top to bottom, straight alpha
};

// The compiled-in identity and service settings that the program reads.
// Immutable, static lifetime. What the shell does not configure (declared
// windows, a tray description, page policies, isolation) is not held here:
// the code that would read it builds those things itself.
struct SettingsRecord {
  std::string product_name;
  std::string version;
  std::string identifier;
  IconImage default_window_icon;
  nlohmann::json plugins;              // service name -> that service's settings
  std::string shell_url;               // the service's web origin
  std::string bundle_type;             // the package kind this build is shipped as
  std::uint64_t update_max_bytes = 0;  // largest release the updater takes
};

[[nodiscard]] const SettingsRecord& settings_record();

// A service's own settings by its name (`updater`, ...), or nothing.
[[nodiscard]] std::optional<nlohmann::json> plugin_settings(const SettingsRecord& settings,
                                                            std::string_view service);

}  // namespace kevo::embedded
