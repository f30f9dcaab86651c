#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/manifest.h"

namespace kevo::update {

enum class BundleType { deb, rpm, appimage, msi, nsis };

// "deb", "rpm", "appimage", "msi", "nsis".
[[nodiscard]] std::string_view bundle_type_name(BundleType type);
// The package marker's text; nullopt for anything that is not a known kind.
[[nodiscard]] std::optional<BundleType> parse_bundle_type(std::string_view name);

// Platform keys in trying order: "<target>-<arch>-<bundle>" (only with a
// known package kind), then "<target>-<arch>".
[[nodiscard]] std::vector<std::string> platform_keys(std::string_view target, std::string_view arch,
                                                     std::optional<BundleType> bundle);

// The first key present in `platforms`; a manifest without `platforms`
// serves every key with its top-level `url` and `signature`. When no key is
// present: "None of the fallback platforms `["k1", "k2"]` were found in the
// response `platforms` object".
[[nodiscard]] Result<PlatformEntry> choose_platform(const UpdateManifest& manifest,
                                                    const std::vector<std::string>& keys);

}  // namespace kevo::update
