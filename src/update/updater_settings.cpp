/*
 * Turns the updater's JSON value into typed settings, stopping at the first failure, so a caller
 * gets a complete result or one error.
 */
#include "update/updater_settings.h"

#include <string>

#include "update/json_fields.h"

namespace kevo::update {

Result<UpdaterSettings> read_updater_settings(const nlohmann::json& plugin_value) {
  if (!plugin_value.is_object()) {
    return invalid_type(plugin_value, "the updater settings object", "");
  }
  UpdaterSettings settings;
  const auto endpoints = plugin_value.find("endpoints");
  // An explicit null counts as absent and leaves the list empty.
  if (endpoints != plugin_value.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return invalid_type(*endpoints, "a sequence", "endpoints");
    for (std::size_t i = 0; i < endpoints->size(); ++i) {
      const auto& item = (*endpoints)[i];
      if (!item.is_string()) {
        // The index is zero-based: a number in second place is reported at "endpoints[1]".
        return invalid_type(item, "a URL string", "endpoints[" + std::to_string(i) + "]");
      }
      auto url = parse_url(item.get_ref<const std::string&>());
      if (!url) return std::unexpected(url.error());
      if (url->scheme != "https") {
        return fail("The configured updater endpoint must use a secure protocol like `https`.");
      }
      settings.endpoints.push_back(std::move(*url));
    }
  }
  auto pubkey = required_string(plugin_value, "pubkey", "pubkey");
  if (!pubkey) return std::unexpected(pubkey.error());
  settings.pubkey = std::move(*pubkey);
  // The limits keep their defaults here; UpdateService::prepare sets release_max_bytes in each
  // run's copy.
  return settings;
}

}  // namespace kevo::update
