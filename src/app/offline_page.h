#pragma once

#include <string>
#include <string_view>

namespace kevo::app {

// Why the built-in offline page is shown; it picks the page's text.
enum class OfflineReason { NoConnection, SecureConnection, StoppedResponding };

// Full: main's page, with the retry button. Compact: the mini-player's
// one-line state, which follows main and has no button of its own.
enum class OfflineLayout { Full, Compact };

// The page's path on the built-in scheme with its query: the reason and,
// for the full layout, the address its retry button loads.
[[nodiscard]] std::string offline_page_address(OfflineReason reason, OfflineLayout layout,
                                               std::string_view retry_url);

// Whether `url` is one of the shell's own pages rather than the frontend.
[[nodiscard]] bool is_builtin_page(std::string_view url);

}  // namespace kevo::app
