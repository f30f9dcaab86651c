// The built-in pages as the splash window shows them: the structure and
// style values the splash depends on, and a mark that is the committed
// 128x128 icon (tools/make-icons.sh writes both; this catches one of them
// going stale or the template losing a declaration).
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "embedded/asset_store.h"

namespace kevo::embedded {
namespace {

std::string page(std::string_view key) {
  const auto bytes = lookup_asset(key);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class SplashPage : public ::testing::TestWithParam<const char*> {};

TEST_P(SplashPage, Declares) {
  EXPECT_NE(page("/splash.html").find(GetParam()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fragments, SplashPage,
    ::testing::Values("<meta charset=\"utf-8\" />", "<title>KevoMusic</title>",
                      "background: oklch(0.085 0.006 75);", "overflow: hidden;", "gap: 20px;",
                      "width: 72px;", "height: 72px;", "width: 22px;", "height: 22px;",
                      "border-radius: 50%;", "border: 2px solid oklch(0.93 0.008 83 / 0.15);",
                      "border-top-color: oklch(0.93 0.008 83 / 0.75);",
                      "animation: spin 0.8s linear infinite;", "@keyframes spin",
                      "transform: rotate(360deg);", "<div class=\"stack\">",
                      "<div class=\"spinner\"></div>"));

TEST(SplashPage, StartsWithTheDoctypeAndAComment) {
  EXPECT_EQ(page("/splash.html").rfind("<!doctype html>\n<!--", 0), 0u);
}

TEST(SplashPage, ShowsTheCommitted128PixelMark) {
  const std::string html = page("/splash.html");
  const std::string prefix = "<img src=\"data:image/png;base64,";
  const std::size_t start = html.find(prefix);
  ASSERT_NE(start, std::string::npos);
  const std::size_t data = start + prefix.size();
  const std::size_t end = html.find("\" alt=\"\" />", data);
  ASSERT_NE(end, std::string::npos);

  const std::string text = html.substr(data, end - data);
  gsize size = 0;
  g_autofree guchar* png = g_base64_decode(text.c_str(), &size);
  gchar* on_disk = nullptr;
  gsize disk_size = 0;
  ASSERT_TRUE(g_file_get_contents(KEVO_ICONS_DIR "/128x128.png", &on_disk, &disk_size, nullptr));
  g_autofree gchar* owned = on_disk;
  ASSERT_EQ(std::string(reinterpret_cast<char*>(png), size), std::string(on_disk, disk_size));

  // IHDR: width and height 128, 8 bits, colour type 6 (RGBA), not interlaced.
  ASSERT_GE(size, 29u);
  const std::string header(reinterpret_cast<char*>(png) + 16, 13);
  EXPECT_EQ(header, std::string("\0\0\0\x80\0\0\0\x80\x08\x06\0\0\0", 13));
}

std::string mark_of(const std::string& html) {
  const std::string prefix = "<img src=\"data:image/png;base64,";
  const std::size_t start = html.find(prefix);
  if (start == std::string::npos) return {};
  const std::size_t data = start + prefix.size();
  return html.substr(data, html.find('"', data) - data);
}

// The offline page speaks the splash's visual language: its background, its
// warm white and the same mark.
class OfflinePage : public ::testing::TestWithParam<const char*> {};

TEST_P(OfflinePage, Declares) {
  EXPECT_NE(page("/offline.html").find(GetParam()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fragments, OfflinePage,
    ::testing::Values("<meta charset=\"utf-8\" />", "<title>KevoMusic</title>",
                      "background: oklch(0.085 0.006 75);", "color: oklch(0.93 0.008 83 / 0.75);",
                      // The three reasons and their texts.
                      "network: {", "Нет соединения с сервером.", "secure: {",
                      "Не удалось установить защищённое соединение", "stopped: {",
                      "перестал отвечать", ">Повторить</button>",
                      // The button loads only a web address given by the shell.
                      "url.protocol === \"https:\" || url.protocol === \"http:\"",
                      "location.replace(target)"));

TEST(OfflinePage, ShowsTheSplashMark) {
  const std::string mark = mark_of(page("/offline.html"));
  ASSERT_FALSE(mark.empty());
  EXPECT_EQ(mark, mark_of(page("/splash.html")));
}

TEST(IndexPage, HasTheTitleAndNoBody) {
  const std::string html = page("/index.html");
  EXPECT_EQ(html.rfind("<!doctype html>\n<!--", 0), 0u);
  EXPECT_NE(html.find("<title>KevoMusic Desktop</title>"), std::string::npos);
  EXPECT_EQ(html.find("<body"), std::string::npos);
}

}  // namespace
}  // namespace kevo::embedded
