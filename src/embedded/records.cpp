/*
 * Builds the compiled-in settings once, from literals, build constants and an included icon array,
 * and looks up one service's part of them.
 */
#include "embedded/records.h"

#include "kevo_build_settings.h"

namespace kevo::embedded {
namespace {

constexpr std::uint8_t kDefaultWindowIcon[] =
#include "embedded/default_window_icon.inc"
    ;

SettingsRecord make_settings() {
  SettingsRecord s;
  s.product_name = "KevoMusic";
  s.version = std::string(build::version);
  s.identifier = std::string(build::identifier);
  // The pixel data must hold 32 * 32 * 4 = 4096 bytes, so the size and the included array have to
  // change together.
  s.default_window_icon = IconImage{
      32, 32,
      std::vector<std::uint8_t>(std::begin(kDefaultWindowIcon), std::end(kDefaultWindowIcon))};
  s.plugins = nlohmann::json::object();
  s.plugins["updater"] = {
      {"endpoints", nlohmann::json::array({std::string(build::update_endpoint)})},
      {"pubkey", std::string(build::update_pubkey)},
  };
  s.shell_url = std::string(build::shell_url);
  s.bundle_type = std::string(build::bundle_type);
  s.update_max_bytes = build::update_max_bytes;
  return s;
}

}  // namespace

const SettingsRecord& settings_record() {
  static const SettingsRecord record = make_settings();
  return record;
}

// Hands out a copy, so a caller may alter it without touching the record. A key holding JSON null
// still counts as found.
std::optional<nlohmann::json> plugin_settings(const SettingsRecord& settings,
                                              std::string_view service) {
  if (!settings.plugins.is_object()) return std::nullopt;
  auto it = settings.plugins.find(service);
  if (it == settings.plugins.end()) return std::nullopt;
  return *it;
}

}  // namespace kevo::embedded
