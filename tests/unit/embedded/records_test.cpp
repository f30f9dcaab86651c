// The default build's settings record, read the way the services read it: a
// value that its reader would refuse fails here rather than at the user's
// first update check.
#include "embedded/records.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "update/minisign.h"
#include "update/platform_choice.h"
#include "update/semver.h"
#include "update/updater_settings.h"

namespace kevo::embedded {
namespace {

TEST(SettingsRecord, TheUpdaterTakesItsSettingsAndKey) {
  const auto updater = plugin_settings(settings_record(), "updater");
  ASSERT_TRUE(updater);
  const auto settings = update::read_updater_settings(*updater);
  ASSERT_TRUE(settings.has_value()) << settings.error().text;
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_TRUE(update::parse_public_key(settings->pubkey).has_value());

  // One fixed address: a release's version never changes where it is asked.
  const std::string endpoint = (*updater)["endpoints"][0];
  EXPECT_TRUE(endpoint.ends_with("/kevo-stream/downloads/desktop/windows/latest.json"));
  EXPECT_EQ(endpoint.find("{{"), std::string::npos);
  EXPECT_EQ(endpoint.find('?'), std::string::npos);

  EXPECT_FALSE(plugin_settings(settings_record(), "window-state"));
}

TEST(SettingsRecord, TheVersionIsOneTheUpdaterCompares) {
  const auto version = update::parse_version(settings_record().version);
  ASSERT_TRUE(version.has_value()) << version.error().text;
  EXPECT_EQ(settings_record().version, "1.55.1");
}

// The identifier roots the single-instance bus name and names the per-user
// directories; the bundle type picks the updater's install procedure.
TEST(SettingsRecord, TheIdentifierAndBundleTypeAreOnesTheirReadersTake) {
  const auto& s = settings_record();
  EXPECT_TRUE(g_dbus_is_name(s.identifier.c_str())) << s.identifier;
  EXPECT_TRUE(s.identifier.ends_with(".desktop")) << s.identifier;
  EXPECT_EQ(s.identifier.find('/'), std::string::npos);
  EXPECT_EQ(update::parse_bundle_type(s.bundle_type), update::BundleType::appimage);
}

// The host turns the icon into a pixel buffer of width x height RGBA pixels;
// a size that disagrees with the bytes, or an icon that is all transparent,
// would show nothing.
TEST(SettingsRecord, TheDefaultIconIsAWholeVisible32PixelImage) {
  const IconImage& icon = settings_record().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
  bool any_opaque = false;
  for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) {
    any_opaque = any_opaque || icon.rgba[alpha] != 0;
  }
  EXPECT_TRUE(any_opaque);
}

}  // namespace
}  // namespace kevo::embedded
