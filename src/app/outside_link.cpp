/*
 * Decides which addresses go to the browser and lists the environment changes it is started with.
 * The variables are read through the caller's lookup, and nothing is changed here.
 */
#include "app/outside_link.h"

#include <array>
#include <cctype>

namespace kevo::app {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast is needed because tolower is undefined for negative char values. Only text is
    // lowered, so prefix must already be lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// What the image's entry script and runtime set for the shell alone.
constexpr std::array kImageOnly{
    "APPDIR",
    "APPIMAGE",
    "ARGV0",
    "OWD",
    "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "GSETTINGS_SCHEMA_DIR",
    "GST_PLUGIN_SYSTEM_PATH_1_0",
    "GST_PLUGIN_SCANNER",
    "GST_PLUGIN_SCANNER_1_0",
    "GST_REGISTRY",
    "GST_REGISTRY_1_0",
    "KEVO_HOST_PATHS_SAVED",
    "KEVO_HOST_LD_LIBRARY_PATH",
    "KEVO_HOST_XDG_DATA_DIRS",
};

}  // namespace

bool opens_in_browser(std::string_view url) {
  return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://");
}

std::vector<host::EnvironmentChange> browser_environment(const EnvironmentLookup& lookup) {
  std::vector<host::EnvironmentChange> changes;
  // Only the marker's presence counts, not its value.
  if (!lookup("KEVO_HOST_PATHS_SAVED")) return changes;
  const auto saved_libraries = lookup("KEVO_HOST_LD_LIBRARY_PATH");
  // A missing or empty saved value becomes nullopt, the same as the image-only names below.
  changes.push_back({"LD_LIBRARY_PATH", saved_libraries && !saved_libraries->empty()
                                            ? saved_libraries
                                            : std::nullopt});
  // Without a saved value, XDG_DATA_DIRS gets no entry at all, unlike LD_LIBRARY_PATH.
  if (auto saved_data = lookup("KEVO_HOST_XDG_DATA_DIRS")) {
    changes.push_back({"XDG_DATA_DIRS", saved_data});
  }
  for (const char* name : kImageOnly) changes.push_back({name, std::nullopt});
  return changes;
}

}  // namespace kevo::app
