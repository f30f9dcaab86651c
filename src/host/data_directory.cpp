/*
 * Appends the identifier to the data directory chosen from the two values passed in, so the
 * environment is never read here.
 */
#include "host/data_directory.h"

#include "system/user_directories.h"

namespace kevo::host {

std::optional<std::string> web_data_directory(const char* xdg_data_home, const char* home,
                                              const std::string& identifier) {
  auto base = system::base_directory(system::BaseDirectory::Data, xdg_data_home, home);
  if (!base) return std::nullopt;
  return (*base / identifier).string();
}

}  // namespace kevo::host
