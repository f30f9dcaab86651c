#include "player/art_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kevo::player {
namespace {

namespace fs = std::filesystem;

class ArtCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/kevo-art-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

std::string path_of(const std::string& uri) {
  return fs::path(uri.substr(std::string("file://").size()));
}

TEST_F(ArtCacheTest, InlineArtBecomesAFileAndTheOldestGoBeyondTheBound) {
  ArtCache cache((root_ / "art").string(), "https://music.example", 2);
  std::vector<std::string> urls;
  // These decode to "hi", "hello" and "bye". The bound is 2, so storing the third pushes out the
  // first.
  for (const char* data : {"aGk=", "aGVsbG8=", "Ynll"}) {
    const std::string src = std::string("data:image/png;base64,") + data;
    urls.push_back(cache.url_for({{src, ""}}, nullptr));
    ASSERT_TRUE(urls.back().starts_with("file://")) << urls.back();
  }
  EXPECT_FALSE(fs::exists(path_of(urls[0]))) << "the oldest image left the cache";
  EXPECT_TRUE(fs::exists(path_of(urls[2])));
  std::ifstream in(path_of(urls[2]));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "bye");
  // Asking again for a stored image gives the same address.
  EXPECT_EQ(cache.url_for({{"data:image/png;base64,Ynll", ""}}, nullptr), urls[2]);
  cache.clear();
  EXPECT_FALSE(fs::exists(root_ / "art"));
}

TEST_F(ArtCacheTest, RefusedArtLeavesNothingBehind) {
  ArtCache cache((root_ / "art").string(), "https://music.example");
  EXPECT_EQ(cache.url_for({{"data:text/html;base64,aGk=", ""}}, nullptr), "");
  EXPECT_EQ(cache.url_for({{"file:///etc/hostname", ""}}, nullptr), "");
  EXPECT_FALSE(fs::exists(root_ / "art"));
}

TEST_F(ArtCacheTest, AFolderThatCannotBeMadeFailsWithItsReason) {
  // A regular file stands where a parent folder is needed, so creating the folder fails whatever
  // the user's permissions.
  std::ofstream(root_ / "file") << "x";
  ArtCache cache((root_ / "file" / "art").string(), "https://music.example");
  auto stored = cache.store("data:x", ArtImage{"image/png", "x"});
  ASSERT_FALSE(stored);
  EXPECT_NE(stored.error().text.find("art folder"), std::string::npos) << stored.error().text;
}

}  // namespace
}  // namespace kevo::player
