// The default build's records, read the way the services read them: a value
// that its reader would refuse, or that disagrees with what it is derived
// from, fails here rather than at the user's first update check.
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

TEST(PackageRecord, IsDerivedFromTheSettings) {
  const auto& p = package_record();
  EXPECT_EQ(p.name, settings_record().product_name);
  EXPECT_EQ(p.version, settings_record().version);
  EXPECT_EQ(p.authors, "") << "empty, not absent";
}

// Nothing in the program reads these; they are fixed values of the build,
// so they are compared as written.
TEST(SettingsRecord, FixedValuesWithoutAReader) {
  const auto& s = settings_record();
  EXPECT_EQ(s.frontend_dir, "frontend");
  EXPECT_EQ(s.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  EXPECT_TRUE(s.window_list.empty());
  EXPECT_FALSE(s.tray_icon || s.csp || s.dev_csp || s.headers);
  EXPECT_TRUE(s.csp_modification);
  EXPECT_FALSE(s.freeze_prototype || s.asset_scheme_enabled || s.global_api || s.gtk_app_id);
  EXPECT_TRUE(s.asset_scheme_scope.empty() && s.capabilities.empty());
  EXPECT_EQ(s.pattern, "direct");
  EXPECT_EQ(package_record().description,
            "KevoMusic desktop shell — webview around the existing web frontend");
  EXPECT_EQ(package_record().package_name, "kevo-desktop");
}

}  // namespace
}  // namespace kevo::embedded
