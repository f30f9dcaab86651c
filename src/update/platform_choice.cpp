/*
 * Turns a target, architecture and package kind into lookup keys, most specific first, and takes
 * the first download in the manifest that answers to one of them, with one table translating
 * package kinds to names and back.
 */
#include "update/platform_choice.h"

#include <array>
#include <utility>

namespace kevo::update {
namespace {

constexpr std::array<std::pair<BundleType, std::string_view>, 5> kNames = {{
    {BundleType::deb, "deb"},
    {BundleType::rpm, "rpm"},
    {BundleType::appimage, "appimage"},
    {BundleType::msi, "msi"},
    {BundleType::nsis, "nsis"},
}};

}  // namespace

std::string_view bundle_type_name(BundleType type) {
  for (const auto& [t, name] : kNames) {
    if (t == type) return name;
  }
  return "unknown";
}

std::optional<BundleType> parse_bundle_type(std::string_view name) {
  for (const auto& [t, n] : kNames) {
    if (n == name) return t;
  }
  return std::nullopt;
}

std::vector<std::string> platform_keys(std::string_view target, std::string_view arch,
                                       std::optional<BundleType> bundle) {
  std::vector<std::string> keys;
  // The bundle key goes first because choose_platform stops at the first hit, so a
  // linux-x86_64-deb entry wins over linux-x86_64.
  if (bundle)
    keys.push_back(std::string(target) + "-" + std::string(arch) + "-" +
                   std::string(bundle_type_name(*bundle)));
  keys.push_back(std::string(target) + "-" + std::string(arch));
  return keys;
}

Result<PlatformEntry> choose_platform(const UpdateManifest& manifest,
                                      const std::vector<std::string>& keys) {
  // A flat manifest is served whatever the keys say, but an empty key list falls through to the
  // failure, whose text then shows `[]`.
  if (manifest.flat && !keys.empty()) return *manifest.flat;
  if (manifest.platforms) {
    for (const auto& key : keys) {
      if (const auto it = manifest.platforms->find(key); it != manifest.platforms->end()) {
        return it->second;
      }
    }
  }
  std::string tried;
  for (const auto& key : keys) {
    if (!tried.empty()) tried += ", ";
    tried += "\"" + key + "\"";
  }
  return fail("None of the fallback platforms `[" + tried +
              "]` were found in the response `platforms` object");
}

}  // namespace kevo::update
