/*
 * Writes tray icons to disk and reads them back through GdkPixbuf, checking place, permissions and
 * pixels. The fixture points XDG_RUNTIME_DIR at a temporary folder for the length of a test,
 * because the writer derives its folder from that variable, and afterwards restores the
 * environment.
 */
#include "controls/tray_indicator.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kevo::controls {
namespace {

namespace fs = std::filesystem;

// stat() follows links, so this is the mode of the folder finally reached; 0 stands for a path
// that cannot be read.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class TrayIconFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kevo-tray-icon-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
    const char* old = g_getenv("XDG_RUNTIME_DIR");
    // Copied into a string before g_setenv(), which may invalidate the pointer that g_getenv()
    // returned.
    if (old) previous_ = old;
    g_setenv("XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
  }
  void TearDown() override {
    if (previous_) {
      g_setenv("XDG_RUNTIME_DIR", previous_->c_str(), TRUE);
    } else {
      g_unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(runtime_);
  }

  fs::path runtime_;
  // Empty when the variable was not set, in which case TearDown removes it rather than setting it
  // to an empty string.
  std::optional<std::string> previous_;
};

TEST_F(TrayIconFile, WritesTheIconAsAPngInAPrivateFolder) {
  g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
  // The colour is packed as RGBA: 0x11223344 has red 0x11 and alpha 0x44, the bytes checked at
  // pixel[0] and pixel[3].
  gdk_pixbuf_fill(icon, 0x11223344);
  const auto file = write_tray_icon(icon, "app.kevomusic.test");
  ASSERT_TRUE(file) << file.error().text;
  EXPECT_EQ(file->parent_path(), runtime_ / "app.kevomusic.test-tray");
  EXPECT_EQ(mode_of(file->parent_path()), 0700u);

  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) read = gdk_pixbuf_new_from_file(file->c_str(), &error);
  ASSERT_TRUE(read) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(read), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(read), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(read));
  const guchar* pixel = gdk_pixbuf_read_pixels(read);
  EXPECT_EQ(pixel[0], 0x11);
  EXPECT_EQ(pixel[3], 0x44);

  // A second start replaces the file whole.
  gdk_pixbuf_fill(icon, 0x55667788);
  ASSERT_TRUE(write_tray_icon(icon, "app.kevomusic.test"));
  g_autoptr(GdkPixbuf) again = gdk_pixbuf_new_from_file(file->c_str(), nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(gdk_pixbuf_read_pixels(again)[0], 0x55);
  // The folder must hold exactly one entry after two writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(file->parent_path()), fs::directory_iterator{}), 1)
      << "no temporary files left behind";
}

TEST_F(TrayIconFile, WithoutAnIconFailsWithText) {
  const auto file = write_tray_icon(nullptr, "app.kevomusic.test");
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().text.find("icon"), std::string::npos);
}

TEST_F(TrayIconFile, AnUnusableFolderIsReportedAndNothingIsWritten) {
  fs::create_directory(runtime_ / "target");
  // The link takes the very name the writer will use, so an icon written through it would land in
  // "target".
  fs::create_directory_symlink(runtime_ / "target", runtime_ / "app.kevomusic.test-tray");
  g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
  const auto file = write_tray_icon(icon, "app.kevomusic.test");
  ASSERT_FALSE(file);
  EXPECT_TRUE(fs::is_empty(runtime_ / "target"));
}

}  // namespace
}  // namespace kevo::controls
