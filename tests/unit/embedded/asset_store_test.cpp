/*
 * Checks lookup_asset on its own, without the path clean-up and fall-backs that requests go
 * through. Stored pages must equal their files on disk byte for byte, each lookup must hand out
 * separate memory, and a key that differs in any way from a stored one must find nothing.
 */
#include "embedded/asset_store.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "frontend_files.h"

namespace kevo::embedded {
namespace {

using testing::frontend_file;

class StoredPage : public ::testing::TestWithParam<const char*> {};

TEST_P(StoredPage, DecompressesToTheFileItWasBuiltFrom) {
  const std::string name = GetParam();
  const auto on_disk = frontend_file(name);
  // Without this stop, an unreadable file and an empty stored page would compare equal and pass.
  ASSERT_FALSE(on_disk.empty()) << "cannot read frontend/" << name;

  const auto stored = lookup_asset("/" + name);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, on_disk);
}

// No name generator is given, as the dots in these values are not allowed in test names; the tests
// are numbered instead.
INSTANTIATE_TEST_SUITE_P(Pages, StoredPage,
                         ::testing::Values("splash.html", "index.html", "offline.html"));

TEST(AssetStore, EveryLookupGetsItsOwnBuffer) {
  auto first = lookup_asset("/index.html");
  ASSERT_TRUE(first.has_value());
  // Overwrites the first result at its full size, so a buffer shared with the next lookup would
  // come back as all x.
  first->assign(first->size(), 'x');
  EXPECT_EQ(lookup_asset("/index.html"), frontend_file("index.html"));
}

struct MissingKey {
  const char* name;
  std::string key;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const MissingKey& c, std::ostream* out) {
  *out << c.name;
}

class MissingAsset : public ::testing::TestWithParam<MissingKey> {};

TEST_P(MissingAsset, IsNotFound) {
  EXPECT_FALSE(lookup_asset(GetParam().key).has_value());
}

// Near misses of "/splash.html", which is 12 bytes long: "/splash.htmx" has the same length, and
// the NUL row has 13 bytes but would match if compared as a C string.
INSTANTIATE_TEST_SUITE_P(
    Keys, MissingAsset,
    ::testing::Values(MissingKey{"empty", ""}, MissingKey{"root", "/"},
                      MissingKey{"without_leading_slash", "splash.html"},
                      MissingKey{"other_case", "/SPLASH.HTML"},
                      MissingKey{"prefix_of_a_key", "/splash.htm"},
                      MissingKey{"key_with_more_after_it", "/splash.html/"},
                      MissingKey{"key_then_nul", std::string("/splash.html\0", 13)},
                      MissingKey{"same_length_as_a_key", "/splash.htmx"},
                      MissingKey{"megabyte_key", "/" + std::string(1 << 20, 's')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::embedded
