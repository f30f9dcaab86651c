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

// The compiled-in identity and service settings. Immutable, static lifetime.
struct SettingsRecord {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dir;
  std::vector<std::string> bundle_icons;
  IconImage default_window_icon;
  std::vector<std::string> window_list;  // none: every window is created in code
  std::optional<std::string> tray_icon;  // none: the tray is built in code
  std::optional<std::string> csp;        // none: built-in pages carry no policy
  std::optional<std::string> dev_csp;
  bool csp_modification = true;
  bool freeze_prototype = false;
  bool asset_scheme_enabled = false;
  std::vector<std::string> asset_scheme_scope;
  std::string pattern;
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
  std::vector<std::string> capabilities;
  bool global_api = false;
  bool gtk_app_id = false;
  nlohmann::json plugins;              // service name -> that service's settings
  std::string shell_url;               // the service's web origin
  std::string bundle_type;             // the package kind this build is shipped as
  std::uint64_t update_max_bytes = 0;  // largest release the updater takes
};

struct PackageRecord {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

[[nodiscard]] const SettingsRecord& settings_record();
[[nodiscard]] const PackageRecord& package_record();

// A service's own settings by its name (`updater`, ...), or nothing.
[[nodiscard]] std::optional<nlohmann::json> plugin_settings(const SettingsRecord& settings,
                                                            std::string_view service);

}  // namespace kevo::embedded
