#pragma once

#include <string>
#include <string_view>

namespace kevo::desktop {

// The single-instance channel on the user bus.
inline constexpr const char* single_instance_interface = "org.SingleInstance.DBus";
inline constexpr const char* single_instance_method = "ExecuteCallback";

// The well-known name: the application identifier followed by ".SingleInstance".
[[nodiscard]] std::string single_instance_bus_name(std::string_view identifier);

// The object path for a well-known name: every dot becomes a slash, then every hyphen an
// underscore (object paths allow neither), with a leading slash when there is none.
[[nodiscard]] std::string single_instance_object_path(std::string_view bus_name);

}  // namespace kevo::desktop
