#pragma once

#include <string>
#include <string_view>

namespace kevo::update {

// What the updater's requests send as User-Agent:
// "kevo-desktop-updater/<version>".
[[nodiscard]] std::string updater_user_agent(std::string_view version);

}  // namespace kevo::update
