/*
 * Checks two decisions about links that leave the application: which addresses go to the browser,
 * and which environment changes the browser is started with. The address tests run from a table.
 * The environment tests pass browser_environment a lookup over a fixed map, so the variables of
 * the process running the tests play no part.
 */
#include "app/outside_link.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kevo::app {
namespace {

struct LinkCase {
  const char* name;
  std::string url;
  bool opens;
};

const LinkCase kLinks[] = {
    {"https", "https://help.kevomusic.example/faq", true},
    {"http", "http://artist.example/", true},
    {"upper_case_scheme", "HTTPS://pay.example/", true},
    {"javascript", "javascript:alert(1)", false},
    {"file", "file:///etc/passwd", false},
    {"data", "data:text/html,<p>x</p>", false},
    {"builtin_page", "kevo://localhost/splash.html", false},
    {"mail", "mailto:someone@example.org", false},
    {"empty", "", false},
    {"about_blank", "about:blank", false},
    {"scheme_lookalike", "https-evil://x", false},
    {"no_slashes", "https:example.org", false},
};

class NewWindowAddress : public ::testing::TestWithParam<LinkCase> {};

TEST_P(NewWindowAddress, OpensInTheBrowserOnlyForTheWeb) {
  EXPECT_EQ(opens_in_browser(GetParam().url), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(Addresses, NewWindowAddress, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

EnvironmentLookup environment(std::map<std::string, std::string> values) {
  // The lambda owns its map, so it stays usable after this function returns. A name that is not in
  // the map gives nullopt, which keeps an unset variable apart from one set to an empty string.
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::map<std::string, std::optional<std::string>> as_map(
    const std::vector<host::EnvironmentChange>& changes) {
  std::map<std::string, std::optional<std::string>> result;
  // A name listed twice keeps its last value. An entry without a value means the variable is to be
  // removed, while a name absent from the map is left alone.
  for (const auto& change : changes) result[change.name] = change.value;
  return result;
}

// Without KEVO_HOST_PATHS_SAVED the path variables are the session's own, so they must not be
// touched.
TEST(BrowserEnvironment, OutsideTheImageNothingChanges) {
  EXPECT_TRUE(browser_environment(
                  environment({{"LD_LIBRARY_PATH", "/opt/lib"}, {"XDG_DATA_DIRS", "/usr/share"}}))
                  .empty());
}

TEST(BrowserEnvironment, InsideTheImageTheSessionsPathsComeBack) {
  const auto changes = as_map(
      browser_environment(environment({{"KEVO_HOST_PATHS_SAVED", "1"},
                                       {"KEVO_HOST_LD_LIBRARY_PATH", "/opt/host/lib"},
                                       {"KEVO_HOST_XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
                                       {"LD_LIBRARY_PATH", "/tmp/.mount_x/usr/lib:/opt/host/lib"},
                                       {"APPDIR", "/tmp/.mount_x"},
                                       {"GIO_MODULE_DIR", "/tmp/.mount_x/usr/lib/gio/modules"}})));
  // The value comes from the saved KEVO_HOST_ copy, not from the current variable with its mount
  // path in front.
  EXPECT_EQ(changes.at("LD_LIBRARY_PATH"), "/opt/host/lib");
  EXPECT_EQ(changes.at("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
  // Some of these, such as APPIMAGE and GST_REGISTRY, are not set in the lookup above; their
  // removal is expected all the same.
  for (const char* gone :
       {"APPDIR", "APPIMAGE", "GIO_MODULE_DIR", "GDK_PIXBUF_MODULE_FILE", "GSETTINGS_SCHEMA_DIR",
        "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_REGISTRY", "KEVO_HOST_PATHS_SAVED"}) {
    // Checked first because at() throws on a missing name.
    ASSERT_TRUE(changes.contains(gone)) << gone;
    EXPECT_FALSE(changes.at(gone).has_value()) << gone;
  }
}

TEST(BrowserEnvironment, AnEmptySavedLibraryPathIsRemovedNotSetEmpty) {
  const auto changes =
      as_map(browser_environment(environment({{"KEVO_HOST_PATHS_SAVED", "1"},
                                              {"KEVO_HOST_LD_LIBRARY_PATH", ""},
                                              {"KEVO_HOST_XDG_DATA_DIRS", "/usr/share"}})));
  // The entry has to exist and hold no value: with no entry at all, the browser would inherit the
  // current variable.
  ASSERT_TRUE(changes.contains("LD_LIBRARY_PATH"));
  EXPECT_FALSE(changes.at("LD_LIBRARY_PATH").has_value());
}

}  // namespace
}  // namespace kevo::app
