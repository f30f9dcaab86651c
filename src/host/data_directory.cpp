#include "host/data_directory.h"

namespace kevo::host {

std::optional<std::string> web_data_directory(const char* xdg_data_home, const char* home,
                                              const std::string& identifier) {
  if (xdg_data_home && xdg_data_home[0] == '/')
    return std::string(xdg_data_home) + "/" + identifier;
  if (home && home[0] != '\0') return std::string(home) + "/.local/share/" + identifier;
  return std::nullopt;
}

}  // namespace kevo::host
