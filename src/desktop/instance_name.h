#pragma once

#include <string>
#include <string_view>

namespace kevo::desktop {

// The single-instance channel on the user bus.
inline constexpr const char* single_instance_interface = "org.SingleInstance.DBus";
inline constexpr const char* single_instance_method = "ExecuteCallback";

// The well-known name: the application identifier followed by ".SingleInstance".
[[nodiscard]] inline std::string single_instance_bus_name(std::string_view identifier) {
  return std::string(identifier) + ".SingleInstance";
}

// The object path for a well-known name: every dot becomes a slash, then every hyphen an
// underscore (object paths allow neither), with a leading slash when there is none.
[[nodiscard]] inline std::string single_instance_object_path(std::string_view bus_name) {
  std::string path;
  path.reserve(bus_name.size() + 1);
  for (const char c : bus_name) path += c == '.' ? '/' : c == '-' ? '_' : c;
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return path;
}

}  // namespace kevo::desktop
