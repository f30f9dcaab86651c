/*
 * Derives the bus name and object path from an identifier: `org.a-b` gives
 * `org.a-b.SingleInstance`, and that name gives `/org/a_b/SingleInstance`.
 */
#include "desktop/instance_name.h"

namespace kevo::desktop {

std::string single_instance_bus_name(std::string_view identifier) {
  return std::string(identifier) + ".SingleInstance";
}

std::string single_instance_object_path(std::string_view bus_name) {
  std::string path;
  path.reserve(bus_name.size() + 1);
  for (const char c : bus_name) path += c == '.' ? '/' : c == '-' ? '_' : c;
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return path;
}

}  // namespace kevo::desktop
