#include "embedded/records.h"

#include <gtest/gtest.h>

namespace kevo::embedded {
namespace {

TEST(SettingsRecord, HoldsTheCompiledInIdentityAndServiceSettings) {
  const auto& s = settings_record();
  EXPECT_EQ(s.product_name, "KevoMusic");
  EXPECT_EQ(s.version, "1.55.1");
  EXPECT_EQ(s.identifier, "app.kevomusic.desktop");
  EXPECT_EQ(s.frontend_dir, "frontend");
  EXPECT_EQ(s.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(s.default_window_icon.width, 32u);
  EXPECT_EQ(s.default_window_icon.height, 32u);
  EXPECT_EQ(s.default_window_icon.rgba.size(), 4096u);
  EXPECT_TRUE(s.window_list.empty());
  EXPECT_FALSE(s.tray_icon || s.csp || s.dev_csp || s.headers);
  EXPECT_TRUE(s.csp_modification);
  EXPECT_FALSE(s.freeze_prototype || s.asset_scheme_enabled || s.global_api || s.gtk_app_id);
  EXPECT_EQ(s.pattern, "direct");
  EXPECT_EQ(s.bundle_type, "appimage");
}

TEST(SettingsRecord, TheUpdaterSettingsAreReadByServiceName) {
  const auto updater = plugin_settings(settings_record(), "updater");
  ASSERT_TRUE(updater);
  ASSERT_TRUE((*updater)["endpoints"].is_array());
  ASSERT_EQ((*updater)["endpoints"].size(), 1u);
  const std::string endpoint = (*updater)["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/kevo-stream/downloads/desktop/windows/latest.json"));
  EXPECT_EQ(endpoint.find("{{"), std::string::npos) << "no placeholders";
  EXPECT_EQ((*updater)["pubkey"].get<std::string>().size(), 152u);
  EXPECT_FALSE(plugin_settings(settings_record(), "window-state"));
}

TEST(PackageRecord, IsDerivedFromTheSettings) {
  const auto& p = package_record();
  EXPECT_EQ(p.name, "KevoMusic");
  EXPECT_EQ(p.version, "1.55.1");
  EXPECT_EQ(p.authors, "") << "empty, not absent";
  EXPECT_EQ(p.description, "KevoMusic desktop shell — webview around the existing web frontend");
  EXPECT_EQ(p.package_name, "kevo-desktop");
}

}  // namespace
}  // namespace kevo::embedded
