/*
 * Exercises the creation and checking of a folder that only the current user may enter, and the
 * choice of where that folder goes. The filesystem tests each work under a fresh temporary root,
 * set up and removed by the fixture, and judge the outcome by the returned result together with
 * the mode bits left on disk. The path choice is a plain function of its arguments, so its table
 * touches no files.
 */
#include "controls/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace kevo::controls {
namespace {

namespace fs = std::filesystem;

// lstat() describes a link itself rather than its target. A path that cannot be read gives 0,
// which matches none of the modes expected below.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kevo-tray-folder-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs a writable buffer, and the root is taken
    // from the string only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(PrivateFolder, CreatesTheFolderForThisUserOnly) {
  const fs::path folder = root_ / "icons";
  // With an empty umask the 0700 seen below cannot come from the process mask. The mask is
  // process-wide, so it is put back before the first assertion that can leave the test.
  const mode_t previous = ::umask(0);
  const auto made = ensure_private_folder(folder);
  ::umask(previous);
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(PrivateFolder, TightensAnExistingFolderOfThisUser) {
  const fs::path folder = root_ / "icons";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  const auto made = ensure_private_folder(folder);
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_EQ(mode_of(folder), 0700u);
}

// A link planted under the expected name would make the shell write its icon
// (and tighten the mode) wherever the link points.
TEST_F(PrivateFolder, RefusesASymbolicLinkAndLeavesItsTargetAlone) {
  const fs::path target = root_ / "elsewhere";
  fs::create_directory(target);
  ::chmod(target.c_str(), 0755);
  const fs::path folder = root_ / "icons";
  fs::create_directory_symlink(target, folder);
  const auto made = ensure_private_folder(folder);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().text.find(folder.string()), std::string::npos) << made.error().text;
  // The target keeps its 0755, which shows that the mode change did not go through the link.
  EXPECT_EQ(mode_of(target), 0755u);
}

TEST_F(PrivateFolder, RefusesAFileInPlaceOfTheFolder) {
  const fs::path folder = root_ / "icons";
  std::ofstream(folder) << "not a folder";
  const auto made = ensure_private_folder(folder);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().text.find("not a directory"), std::string::npos) << made.error().text;
}

TEST_F(PrivateFolder, RefusesAFolderOfAnotherUser) {
  const fs::path folder = root_ / "icons";
  fs::create_directory(folder);
  // A group of -1 leaves the group unchanged. The offset only has to give an id other than the
  // effective user's; without the right to change owners the test is skipped.
  if (::chown(folder.c_str(), ::geteuid() + 4242, static_cast<gid_t>(-1)) != 0) {
    GTEST_SKIP() << "giving a folder to another user needs root";
  }
  ::chmod(folder.c_str(), 0777);
  const auto made = ensure_private_folder(folder);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().text.find("another user"), std::string::npos) << made.error().text;
  EXPECT_EQ(mode_of(folder), 0777u) << "the other user's folder is not touched";
}

TEST_F(PrivateFolder, ReportsAMissingParent) {
  // Only the last path component may be created: with "missing" absent, the call has to fail and
  // name the path.
  const auto made = ensure_private_folder(root_ / "missing" / "icons");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().text.find("missing/icons"), std::string::npos) << made.error().text;
}

struct FolderCase {
  std::string name;
  std::optional<std::string> runtime_dir;
  std::string expected;
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class TrayIconFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(TrayIconFolder, PrefersAnAbsoluteRuntimeDirectory) {
  EXPECT_EQ(tray_icon_folder(GetParam().runtime_dir, "/tmp", "app.kevomusic.desktop", 1000),
            fs::path(GetParam().expected));
}

// Under the runtime directory the name has no user id; in the temporary directory the id 1000 is
// appended. An empty or relative runtime directory is treated like an unset one.
INSTANTIATE_TEST_SUITE_P(
    Table, TrayIconFolder,
    testing::Values(FolderCase{"RuntimeDirectory", "/run/user/1000",
                               "/run/user/1000/app.kevomusic.desktop-tray"},
                    FolderCase{"Unset", std::nullopt, "/tmp/app.kevomusic.desktop-tray-1000"},
                    FolderCase{"Empty", "", "/tmp/app.kevomusic.desktop-tray-1000"},
                    FolderCase{"Relative", "run/user/1000",
                               "/tmp/app.kevomusic.desktop-tray-1000"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::controls
