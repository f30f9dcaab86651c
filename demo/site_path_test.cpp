/*
 * Checks how request paths map to files and to content types. The fixture builds a throwaway site
 * on disk for its test, because the lookup depends on real files, folders and links; the content
 * type check works on the text alone and needs no fixture. Each test walks a table of cases and
 * names the failing path.
 */
#include "site_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace kevo::demo {
namespace {

namespace fs = std::filesystem;

// A site folder with a page, an extensionless page in a subfolder, and a
// secret beside the site that no request may reach.
class SiteFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kevo-site-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so base_ must be taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    root_ = base_ / "site";
    fs::create_directories(root_ / "desktop");
    write(root_ / "index.html", "<!doctype html>");
    write(root_ / "desktop" / "mini-player", "<!doctype html>");
    write(base_ / "secret.txt", "secret");
    // The link's target exists and is readable, so a refusal of /link-out can only come from where
    // it leads.
    fs::create_symlink(base_ / "secret.txt", root_ / "link-out");
  }
  void TearDown() override { fs::remove_all(base_); }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path base_;
  fs::path root_;
};

TEST_F(SiteFolder, ServesFilesBelowTheRootOnly) {
  struct Case {
    const char* path;
    const char* served;  // relative to the root, nullptr: nothing served
  };
  // Doubled slashes collapse, but "/./index.html" is refused although it would stay inside the
  // root.
  const Case cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/desktop/mini-player", "desktop/mini-player"},
      {"//desktop//mini-player", "desktop/mini-player"},
      {"/desktop", nullptr},  // a folder without an index page
      {"/missing.html", nullptr},
      {"/../secret.txt", nullptr},
      {"/desktop/../../secret.txt", nullptr},
      {"/./index.html", nullptr},
      {"/link-out", nullptr},
      {"index.html", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto file = site_file(root_, c.path);
    if (c.served == nullptr) {
      // The message is evaluated only on failure, when file does hold a value.
      EXPECT_FALSE(file.has_value()) << c.path << " gave " << file->string();
    } else {
      ASSERT_TRUE(file.has_value()) << c.path;
      // canonical matters where the temporary directory is itself reached through a link.
      EXPECT_EQ(*file, fs::canonical(root_ / c.served)) << c.path;
    }
  }
}

TEST(SiteContentType, FollowsTheLastSegment) {
  // "/v1.2/player" has a dot only in its folder, so it must still count as a page.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"mini-player", "text/html; charset=utf-8"},
      {"/desktop/mini-player", "text/html; charset=utf-8"},
      {"/v1.2/player", "text/html; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"style.css", "text/css; charset=utf-8"},
      {"mark.svg", "image/svg+xml"},
      {"tone.wav", "audio/wav"},
      {"blob.dat", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(site_content_type(path), type) << path;
}

}  // namespace
}  // namespace kevo::demo
