#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "https_server.h"
#include "scoped_environment.h"
#include "test_ca.h"
#include "update/url.h"

namespace kevo::update {

// A real HTTPS update host on 127.0.0.1 whose CA the client trusts through
// SSL_CERT_FILE, with no proxy and no certificate directory in the
// environment so that the machine's own settings cannot leak into a test.
class UpdateHostTest : public testing::Test {
 protected:
  UpdateHostTest() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY", "SSL_CERT_DIR"}) {
      env.unset(name);
    }
    env.set("SSL_CERT_FILE", ca.certificate().string());
  }

  // The server's address for `path`, parsed.
  Url at(std::string_view path) const {
    auto url = parse_url(server.url(path));
    EXPECT_TRUE(url.has_value());
    return url.value_or(Url{});
  }

  test::ScopedEnvironment env;
  test::TestCa ca;
  test::HttpsServer server{ca.issue()};
};

}  // namespace kevo::update
