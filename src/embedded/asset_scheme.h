#pragma once

#include <string_view>

namespace kevo::embedded {

// The private URI scheme that serves the built-in pages; its host is always
// "localhost", so the splash page is kevo://localhost/splash.html.
inline constexpr std::string_view kAssetScheme = "kevo";
inline constexpr std::string_view kAssetOrigin = "kevo://localhost";

}  // namespace kevo::embedded
