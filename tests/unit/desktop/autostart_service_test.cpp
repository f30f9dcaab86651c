/*
 * Drives AutostartService through start, enable and disable with the environment pointing at a
 * temporary home, so the entry it writes can be read back from disk. Both the product name from
 * the context and the image path from the environment must show up in that entry. Before start,
 * enable and disable must fail and leave the home without an autostart folder.
 */
#include "desktop/autostart_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/application.h"
#include "temporary_folder.h"

namespace kevo::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

host::Context context_named(std::string product) {
  host::Context context;
  context.product_name = std::move(product);
  context.identifier = "app.kevomusic.test.desktop";
  return context;
}

class AutostartServiceTest : public ::testing::Test {
 protected:
  // Enabling creates the autostart folder but not .config, so that has to exist beforehand.
  void SetUp() override { fs::create_directory(home_.path() / ".config"); }

  // Declared first because home_variable_ takes its path; members are built in declaration order
  // and destroyed in reverse, so the variables go before the folder does.
  TemporaryFolder home_;
  ScopedEnvironment home_variable_{"HOME", home_.path().c_str()};
  ScopedEnvironment config_home_variable_{"XDG_CONFIG_HOME", nullptr};
  // The space makes the path need quotes in the Exec line.
  ScopedEnvironment image_{"APPIMAGE", "/opt/Kevo Music/KevoMusic.AppImage"};
};

TEST_F(AutostartServiceTest, NamesTheEntryAfterTheProductOfTheContext) {
  host::Application app(context_named("KevoMusic"), host::LaunchInfo{});
  AutostartService service;
  EXPECT_EQ(service.name(), "autostart");
  ASSERT_TRUE(service.start(app));

  const fs::path entry = home_.path() / ".config" / "autostart" / "KevoMusic.desktop";
  EXPECT_FALSE(service.is_enabled());
  ASSERT_TRUE(service.enable());
  EXPECT_TRUE(service.is_enabled());
  const std::string text = read_text(entry);
  EXPECT_NE(text.find("\nName=KevoMusic\n"), std::string::npos) << text;
  // No extra arguments: the line ends with the space after the quoted path.
  EXPECT_NE(text.find("\nExec=\"/opt/Kevo Music/KevoMusic.AppImage\" \n"), std::string::npos)
      << text;
  ASSERT_TRUE(service.disable());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(service.is_enabled());
}

TEST_F(AutostartServiceTest, BeforeItStartsItTouchesNothing) {
  AutostartService service;
  EXPECT_FALSE(service.is_enabled());
  const auto enabled = service.enable();
  ASSERT_FALSE(enabled);
  EXPECT_FALSE(enabled.error().text.empty());
  EXPECT_FALSE(service.disable());
  EXPECT_FALSE(fs::exists(home_.path() / ".config" / "autostart"));
}

}  // namespace
}  // namespace kevo::desktop
