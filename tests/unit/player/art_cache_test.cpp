#include "player/art_cache.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "https_host_test.h"
#include "test_ca.h"

namespace kevo::player {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string path_of(const std::string& uri) {
  return fs::path(uri.substr(std::string("file://").size()));
}

std::string content_of(const std::string& uri) {
  std::ifstream in(path_of(uri), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t files_in(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return 0;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Runs the main loop, where the cache's results arrive, until `done` holds
// or `limit` has passed; whether it held.
bool spin_until(const std::function<bool()>& done, milliseconds limit = milliseconds(10'000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5'000);
  }
  return true;
}

// A cover image that takes about a second to arrive, in four bytes.
test::StreamedAnswer slow_png() {
  return test::StreamedAnswer(
      "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\n", 1,
      milliseconds(250), 4);
}

class ArtCacheTest : public net::HttpsHostTest {
 protected:
  // The art at `art`, asked for until it is in the cache.
  std::string stored(ArtCache& cache, const std::string& art) {
    bool ready = false;
    auto url = cache.url_for({{art, ""}}, [&ready] { ready = true; });
    if (!url.empty()) return url;
    EXPECT_TRUE(spin_until([&] { return ready; })) << art << " never landed";
    return cache.url_for({{art, ""}}, nullptr);
  }

  test::TempDir root;
  fs::path folder = root.path() / "art";
};

TEST_F(ArtCacheTest, InlineArtBecomesAFileAndTheOldestGoBeyondTheBound) {
  ArtCache cache(folder.string(), "https://music.example", 2);
  std::vector<std::string> urls;
  for (const char* data : {"aGk=", "aGVsbG8=", "Ynll"}) {
    urls.push_back(stored(cache, std::string("data:image/png;base64,") + data));
    ASSERT_TRUE(urls.back().starts_with("file://")) << urls.back();
  }
  EXPECT_TRUE(spin_until([&] { return !fs::exists(path_of(urls[0])); }))
      << "the oldest image left the cache";
  EXPECT_EQ(content_of(urls[2]), "bye");
  EXPECT_EQ(content_of(urls[1]), "hello");
  EXPECT_EQ(cache.url_for({{"data:image/png;base64,Ynll", ""}}, nullptr), urls[2]);
  cache.close();
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ArtCacheTest, RefusedArtLeavesNothingBehind) {
  ArtCache cache(folder.string(), "https://music.example");
  EXPECT_EQ(cache.url_for({{"data:text/html;base64,aGk=", ""}}, nullptr), "");
  EXPECT_EQ(cache.url_for({{"file:///etc/hostname", ""}}, nullptr), "");
  EXPECT_FALSE(fs::exists(folder));
}

// The shared client's certificate rules: art from a host whose CA is
// trusted through SSL_CERT_FILE arrives like the updater's releases.
TEST_F(ArtCacheTest, DownloadedArtLandsAsAFile) {
  server.route("/cover.png", test::Response(200, "png bytes", {{"Content-Type", "image/png"}}));
  ArtCache cache(folder.string(), "https://music.example");
  const std::string url = stored(cache, server.url("/cover.png"));
  ASSERT_TRUE(url.starts_with("file://")) << url;
  EXPECT_TRUE(url.ends_with(".png")) << url;
  EXPECT_EQ(content_of(url), "png bytes");
  EXPECT_EQ(server.count("/cover.png"), 1u);
}

// Downloads land in any order. A slow one for the track before must not
// push out the art of the track playing now.
TEST_F(ArtCacheTest, ArtAskedForLaterWinsOverArtThatLandsLater) {
  server.stream("/before.png", slow_png());
  server.route("/now.png", test::Response(200, "now", {{"Content-Type", "image/png"}}));
  ArtCache cache(folder.string(), "https://music.example", 1);
  bool before_landed = false;
  EXPECT_EQ(cache.url_for({{server.url("/before.png"), ""}}, [&] { before_landed = true; }), "");
  const std::string now = stored(cache, server.url("/now.png"));
  ASSERT_TRUE(now.starts_with("file://")) << now;
  ASSERT_TRUE(spin_until([&] { return before_landed; }));
  EXPECT_EQ(cache.url_for({{server.url("/now.png"), ""}}, nullptr), now);
  EXPECT_EQ(content_of(now), "now");
  // The late one's file goes again: the folder holds the art playing now.
  EXPECT_TRUE(spin_until([&] { return files_in(folder) == 1; }));
}

// At exit the folder goes, and a download still under way must not make it
// again (the art would outlive the shell).
TEST_F(ArtCacheTest, ADownloadLandingAfterCloseStoresNothing) {
  server.stream("/slow.png", slow_png());
  ArtCache cache(folder.string(), "https://music.example");
  bool ready = false;
  EXPECT_EQ(cache.url_for({{server.url("/slow.png"), ""}}, [&] { ready = true; }), "");
  ASSERT_TRUE(spin_until([&] { return server.active_streams() == 1; }));
  cache.close();
  ASSERT_TRUE(spin_until([&] { return server.active_streams() == 0; }));
  // The download ends with the stream; give its write time to show.
  EXPECT_FALSE(spin_until([&] { return fs::exists(folder); }, milliseconds(1000)));
  EXPECT_FALSE(ready);
  EXPECT_EQ(cache.url_for({{server.url("/slow.png"), ""}}, nullptr), "");
}

TEST_F(ArtCacheTest, ADownloadLandingAfterTheCacheIsGoneIsRemovedAndReportsNothing) {
  server.stream("/slow.png", slow_png());
  bool ready = false;
  {
    ArtCache cache(folder.string(), "https://music.example");
    EXPECT_EQ(cache.url_for({{server.url("/slow.png"), ""}}, [&] { ready = true; }), "");
    ASSERT_TRUE(spin_until([&] { return server.active_streams() == 1; }));
  }
  // Written by the task, then removed once its result found no cache.
  EXPECT_TRUE(spin_until(
      [&] { return server.active_streams() == 0 && fs::exists(folder) && files_in(folder) == 0; }));
  EXPECT_FALSE(ready);
}

TEST(ArtFolder, AFolderThatCannotBeMadeFailsWithItsReason) {
  test::TempDir root;
  std::ofstream(root.path() / "file") << "x";
  ArtFolder folder((root.path() / "file" / "art").string());
  auto written = folder.write("data:x", ArtImage{"image/png", "x"});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("art folder"), std::string::npos) << written.error().text;
}

// Two copies of the same art: removing the older must leave the newer.
TEST(ArtFolder, EveryWriteHasANameOfItsOwn) {
  test::TempDir root;
  ArtFolder folder((root.path() / "art").string());
  auto first = folder.write("https://x/a.png", ArtImage{"image/png", "1"});
  auto second = folder.write("https://x/a.png", ArtImage{"image/png", "2"});
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  folder.remove(*first);
  EXPECT_FALSE(fs::exists(path_of(*first)));
  EXPECT_EQ(content_of(*second), "2");
  folder.close();
  EXPECT_FALSE(fs::exists(root.path() / "art"));
  EXPECT_FALSE(folder.write("https://x/b.png", ArtImage{"image/png", "3"}));
  EXPECT_FALSE(fs::exists(root.path() / "art"));
}

}  // namespace
}  // namespace kevo::player
