/*
 * Checks that page_origin calls an address local by its scheme alone, with "kevo" as the shell's
 * scheme, and keeps the address text unchanged either way. A table of addresses and look-alikes
 * drives one parameterised test; a separate one covers an empty local scheme.
 */
#include "host/command_request.h"

#include <gtest/gtest.h>

namespace kevo::host {
namespace {

struct Case {
  const char* url;
  bool local;
};

class PageOriginTest : public ::testing::TestWithParam<Case> {};

TEST_P(PageOriginTest, OnlyTheShellsOwnSchemeIsLocal) {
  const auto& c = GetParam();
  const PageOrigin origin = page_origin(c.url, "kevo");
  EXPECT_EQ(origin.is_local(), c.local) << c.url;
  EXPECT_EQ(origin.url, c.url) << "the address is kept for remote grants";
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PageOriginTest,
    ::testing::Values(Case{"kevo://localhost/splash.html", true},
                      Case{"KEVO://localhost/index.html", true},  // schemes ignore case
                      Case{"kevo:splash.html", true}, Case{"https://kevomusic.example/", false},
                      Case{"http://127.0.0.1:47311/", false},
                      // Look-alikes: a longer scheme, the name as host or path.
                      Case{"kevox://localhost/splash.html", false},
                      Case{"kevo-evil://localhost/", false},
                      Case{"https://kevo/splash.html", false},
                      Case{"https://kevomusic.example/kevo://localhost/", false},
                      Case{"about:blank", false}, Case{"data:text/html,kevo:", false},
                      Case{"", false}, Case{"kevo", false}, Case{"://kevo", false},
                      Case{" kevo://localhost/", false}));

TEST(PageOrigin, WithoutALocalSchemeNothingIsLocal) {
  EXPECT_FALSE(page_origin("kevo://localhost/", "").is_local());
  // The text before the colon is empty here, just like the configured scheme, so a bare comparison
  // of the two would match and make the page local.
  EXPECT_FALSE(page_origin(":", "").is_local());
}

}  // namespace
}  // namespace kevo::host
