/*
 * Exercises Autostart against real folders: enabling writes an entry file, disabling removes it,
 * and the file's presence alone is the enabled state. The fixture passes the config folder in
 * directly, while other tests go through from_environment to check how HOME, XDG_CONFIG_HOME and
 * APPIMAGE are resolved. Failure tests hand in an error in place of a folder or program path, or
 * fill a small disk, and check that nothing is left half written. Environment variables and the
 * umask belong to the whole process, so scoped helpers set them for one test at a time.
 */
#include "desktop/autostart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "desktop/autostart_entry.h"
#include "small_tmpfs.h"
#include "temporary_folder.h"

namespace kevo::desktop {
namespace {

namespace fs = std::filesystem;
using testing::folder_listing;
using testing::mode_of;
using testing::read_text;
using testing::ScopedEnvironment;
using testing::ScopedUmask;
using testing::SmallTmpfs;
using testing::TemporaryFolder;
using testing::user_database_home;
using testing::write_text;

constexpr const char* program = "/opt/kevo/kevo-desktop";

class AutostartEntry : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(home_.path() / ".config"); }

  // Each call builds a new object, so a test that enables with one and queries with another proves
  // that the state lives on disk.
  Autostart autostart(std::string path = program) const {
    return Autostart("KevoMusic", home_.path() / ".config", std::move(path));
  }
  fs::path autostart_folder() const { return home_.path() / ".config" / "autostart"; }
  fs::path entry() const { return autostart_folder() / "KevoMusic.desktop"; }

  TemporaryFolder home_;
};

TEST_F(AutostartEntry, EnableWritesTheEntryAndCreatesTheFolder) {
  // The modes checked below depend on the umask: 0777 without 022 gives 0755 for the folder, 0666
  // without 022 gives 0644 for the file.
  ScopedUmask mask(022);
  ASSERT_FALSE(autostart().is_enabled());
  ASSERT_TRUE(autostart().enable());
  EXPECT_TRUE(autostart().is_enabled());
  EXPECT_EQ(read_text(entry()), autostart_entry_content("KevoMusic", program, {}));
  EXPECT_EQ(mode_of(autostart_folder()), 0755u);
  EXPECT_EQ(mode_of(entry()), 0644u);
  EXPECT_EQ(folder_listing(autostart_folder()), "KevoMusic.desktop");  // no leftovers
}

TEST_F(AutostartEntry, NewFilesFollowTheUmask) {
  // Masking all group and other bits leaves 0700 and 0600, so a private umask must not be widened
  // by fixed modes.
  ScopedUmask mask(077);
  ASSERT_TRUE(autostart().enable());
  EXPECT_EQ(mode_of(autostart_folder()), 0700u);
  EXPECT_EQ(mode_of(entry()), 0600u);
}

TEST_F(AutostartEntry, EnableTwiceRewritesWithTheCurrentContent) {
  // A different program path comes first, so that an enable which kept an existing entry would
  // fail the content check.
  ASSERT_TRUE(autostart("/old/place").enable());
  ASSERT_TRUE(autostart().enable());
  EXPECT_TRUE(autostart().is_enabled());
  EXPECT_EQ(read_text(entry()), autostart_entry_content("KevoMusic", program, {}));
  EXPECT_EQ(folder_listing(autostart_folder()), "KevoMusic.desktop");
}

TEST_F(AutostartEntry, DisableRemovesTheEntry) {
  ASSERT_TRUE(autostart().enable());
  ASSERT_TRUE(autostart().disable());
  EXPECT_FALSE(autostart().is_enabled());
  EXPECT_FALSE(fs::exists(entry()));
}

// Disabling succeeds when there is no entry, and must not create the autostart folder on the way.
TEST_F(AutostartEntry, DisableWhenNotEnabledChangesNothing) {
  ASSERT_TRUE(autostart().disable());
  EXPECT_FALSE(fs::exists(autostart_folder()));
  EXPECT_EQ(folder_listing(home_.path() / ".config"), "");
}

// The content does not matter: existence is enough to count as enabled, and disabling removes the
// file whoever wrote it.
TEST_F(AutostartEntry, AnEntryMadeByHandCountsAsEnabled) {
  fs::create_directory(autostart_folder());
  write_text(entry(), "anything at all");
  EXPECT_TRUE(autostart().is_enabled());
  ASSERT_TRUE(autostart().disable());
  EXPECT_FALSE(fs::exists(entry()));
}

// Only the autostart folder is created on demand. With its parent gone, enable must report the
// folder's path instead of building the whole chain.
TEST_F(AutostartEntry, WithoutConfigFolderEnableFailsAndCreatesNothing) {
  fs::remove(home_.path() / ".config");
  const auto enabled = autostart().enable();
  ASSERT_FALSE(enabled);
  EXPECT_NE(enabled.error().text.find(autostart_folder().string()), std::string::npos)
      << enabled.error().text;
  EXPECT_EQ(folder_listing(home_.path()), "");
}

// The desktop session runs what it finds under an absolute XDG_CONFIG_HOME; an entry written to
// `~/.config` instead would never run while the tray's mark said it was on.
TEST_F(AutostartEntry, UnderAnAbsoluteConfigHomeWritesReadsAndRemovesThere) {
  const fs::path config = home_.path() / "xdg";
  fs::create_directory(config);
  // HOME points at the same temporary folder, so an entry wrongly placed in the fallback would
  // land where the check on autostart_folder() sees it.
  ScopedEnvironment home("HOME", home_.path().c_str());
  ScopedEnvironment xdg("XDG_CONFIG_HOME", config.c_str());
  const Autostart autostart = Autostart::from_environment("KevoMusic");
  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(fs::exists(config / "autostart" / "KevoMusic.desktop"));
  EXPECT_FALSE(fs::exists(autostart_folder()));
  EXPECT_TRUE(autostart.is_enabled());
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_EQ(folder_listing(config / "autostart"), "");
}

TEST(AutostartFailures, WithoutHomeOnlyIsEnabledAnswersAndTheRestFails) {
  // The config folder is passed as a failed result, whose text must come back unchanged from both
  // enable and disable.
  const Autostart autostart("KevoMusic", fail("no home"), std::string(program));
  EXPECT_FALSE(autostart.is_enabled());
  ASSERT_FALSE(autostart.enable());
  EXPECT_EQ(autostart.enable().error().text, "no home");
  ASSERT_FALSE(autostart.disable());
  EXPECT_EQ(autostart.disable().error().text, "no home");
}

TEST(AutostartFailures, WithoutProgramPathEnableFailsAndWritesNothing) {
  TemporaryFolder home;
  fs::create_directory(home.path() / ".config");
  // Here the folder is good and the program path is the error, so enable has to notice it before
  // creating anything, the autostart folder included.
  const Autostart autostart("KevoMusic", home.path() / ".config", fail("no program"));
  const auto enabled = autostart.enable();
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error().text, "no program");
  EXPECT_EQ(folder_listing(home.path() / ".config"), "");
}

// A full disk while enabling again must leave the existing entry whole: truncating it first and
// then failing to write would leave an empty entry that still counts as enabled.
TEST(AutostartFullDisk, FailedEnableLeavesTheExistingEntryWhole) {
  SmallTmpfs disk(64);
  // Mounting can be refused, for instance without privileges, and then the test is skipped rather
  // than failed.
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const fs::path folder = disk.path() / ".config" / "autostart";
  fs::create_directories(folder);
  write_text(folder / "KevoMusic.desktop", "the old entry");
  // Filled only after the old entry is in place, so the next write finds no room. The listing then
  // shows that no partial temporary stays beside the entry.
  disk.fill();
  const Autostart autostart("KevoMusic", disk.path() / ".config", std::string(program));
  ASSERT_FALSE(autostart.enable());
  EXPECT_EQ(read_text(folder / "KevoMusic.desktop"), "the old entry");
  EXPECT_EQ(folder_listing(folder), "KevoMusic.desktop");
}

struct HomeCase {
  const char* name;
  const char* home;             // null: unset
  const char* xdg_config_home;  // null: unset
  std::string expected_config;
};

class AutostartHomeFolder : public ::testing::TestWithParam<HomeCase> {};

TEST_P(AutostartHomeFolder, ComesFromAnAbsoluteConfigHomeElseHomeElseTheUserDatabase) {
  // An empty result would make the expected folder of the fallback cases just /.config.
  ASSERT_FALSE(user_database_home().empty());
  ScopedEnvironment home("HOME", GetParam().home);
  ScopedEnvironment xdg("XDG_CONFIG_HOME", GetParam().xdg_config_home);
  const Autostart autostart = Autostart::from_environment("KevoMusic");
  ASSERT_TRUE(autostart.entry_file());
  EXPECT_EQ(*autostart.entry_file(),
            fs::path(GetParam().expected_config) / "autostart/KevoMusic.desktop");
}

INSTANTIATE_TEST_SUITE_P(
    Environment, AutostartHomeFolder,
    ::testing::Values(HomeCase{"set", "/home/someone", nullptr, "/home/someone/.config"},
                      HomeCase{"unset", nullptr, nullptr, user_database_home() + "/.config"},
                      HomeCase{"empty", "", nullptr, user_database_home() + "/.config"},
                      HomeCase{"config_home_absolute", "/home/someone", "/srv/conf", "/srv/conf"},
                      HomeCase{"config_home_relative", "/home/someone", "conf",
                               "/home/someone/.config"},
                      HomeCase{"config_home_empty", "/home/someone", "", "/home/someone/.config"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgramCase {
  const char* name;
  const char* appimage;  // null: unset
  bool names_the_image;
};

class AutostartProgramPath : public ::testing::TestWithParam<ProgramCase> {};

// An unset, empty or non-UTF-8 image path falls back to the running executable, which here is the
// test binary itself.
TEST_P(AutostartProgramPath, IsTheImageElseTheRunningExecutable) {
  const auto path = program_path(GetParam().appimage);
  ASSERT_TRUE(path) << path.error().text;
  // The string is built from appimage only when the case names an image, so the null of the unset
  // case is never read.
  const std::string expected = GetParam().names_the_image
                                   ? std::string(GetParam().appimage)
                                   : fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(*path, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, AutostartProgramPath,
    ::testing::Values(ProgramCase{"image", "/home/u/Apps/KevoMusic.AppImage", true},
                      ProgramCase{"image_with_space", "/home/u/My Apps/Kevo.AppImage", true},
                      ProgramCase{"unset", nullptr, false}, ProgramCase{"empty", "", false},
                      ProgramCase{"not_utf8", "/home/u/\xff\xfe.AppImage", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartFromEnvironment, NamesTheImageWhenLaunchedFromIt) {
  TemporaryFolder home;
  fs::create_directory(home.path() / ".config");
  ScopedEnvironment home_variable("HOME", home.path().c_str());
  ScopedEnvironment config_home_variable("XDG_CONFIG_HOME", nullptr);
  ScopedEnvironment image("APPIMAGE", "/home/u/Apps/KevoMusic.AppImage");
  ASSERT_TRUE(Autostart::from_environment("KevoMusic").enable());
  const std::string content = read_text(home.path() / ".config/autostart/KevoMusic.desktop");
  EXPECT_NE(content.find("\nExec=/home/u/Apps/KevoMusic.AppImage \n"), std::string::npos)
      << content;
}

}  // namespace
}  // namespace kevo::desktop
