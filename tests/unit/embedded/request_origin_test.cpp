#include "embedded/asset_resolver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kevo::embedded {
namespace {

struct OriginCase {
  const char* name;
  std::string url;
  std::string expected;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const OriginCase& c, std::ostream* out) {
  *out << c.name;
}

class RequestOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RequestOrigin, IsSchemeHostAndPort) {
  EXPECT_EQ(request_origin(GetParam().url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RequestOrigin,
    ::testing::Values(
        OriginCase{"splash_page", "kevo://localhost/splash.html", "kevo://localhost"},
        OriginCase{"scheme_root", "kevo://localhost", "kevo://localhost"},
        OriginCase{"https_without_port", "https://kevomusic.example/desktop/mini-player?x#y",
                   "https://kevomusic.example"},
        OriginCase{"explicit_port_kept", "https://kevomusic.example:443/",
                   "https://kevomusic.example:443"},
        OriginCase{"loopback_port", "http://127.0.0.1:8123/index.html", "http://127.0.0.1:8123"},
        OriginCase{"ipv6_literal", "http://[::1]:9000/", "http://[::1]:9000"},
        OriginCase{"user_info_dropped", "https://user:secret@kevomusic.example/",
                   "https://kevomusic.example"},
        OriginCase{"data_url", "data:text/html,<p>hi</p>", "null"},
        OriginCase{"about_blank", "about:blank", "null"},
        OriginCase{"file_without_host", "file:///tmp/page.html", "null"},
        OriginCase{"empty", "", "null"}, OriginCase{"not_a_uri", "not a uri", "null"},
        OriginCase{"relative_reference", "/splash.html", "null"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::embedded
