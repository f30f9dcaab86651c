/*
 * Checks missing_tray_reason against a table of library and desktop-host combinations, expecting
 * no value exactly when a tray can be shown and non-empty text otherwise, and then checks which
 * words the text uses for each kind of failure.
 */
#include "controls/tray_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kevo::controls {
namespace {

struct PresenceCase {
  std::string name;
  TrayHosts hosts;
  bool tray_shown;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name on failure
// instead of the struct's raw bytes.
void PrintTo(const PresenceCase& c, std::ostream* out) {
  *out << c.name;
}

class MissingTray : public testing::TestWithParam<PresenceCase> {};

TEST_P(MissingTray, NamesAReasonExactlyWhenNoTrayCanBeShown) {
  const auto reason = missing_tray_reason(GetParam().hosts);
  EXPECT_EQ(!reason.has_value(), GetParam().tray_shown);
  if (reason) {
    EXPECT_FALSE(reason->empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingTray,
    testing::Values(PresenceCase{"NothingAtAll", {false, false, false}, false},
                    // Without the library no icon exists, whatever the desktop offers.
                    PresenceCase{"HostsButNoLibrary", {false, true, true}, false},
                    PresenceCase{"LibraryOnly", {true, false, false}, false},
                    PresenceCase{"StatusNotifierHost", {true, true, false}, true},
                    PresenceCase{"XEmbedTrayOnly", {true, false, true}, true},
                    PresenceCase{"Both", {true, true, true}, true}),
    [](const auto& info) { return info.param.name; });

TEST(MissingTray, SaysWhetherTheLibraryOrTheDesktopIsMissing) {
  EXPECT_NE(missing_tray_reason({false, false, false})->find("library"), std::string::npos);
  // With the library present the desktop is at fault, so the text must mention both kinds of tray,
  // since either alone would do.
  const auto desktop = *missing_tray_reason({true, false, false});
  EXPECT_NE(desktop.find("StatusNotifier"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("system tray"), std::string::npos) << desktop;
}

}  // namespace
}  // namespace kevo::controls
