#pragma once

#include <string_view>

#include "https_host_test.h"
#include "update/url.h"

namespace kevo::update {

// The update host: a real HTTPS server on 127.0.0.1 (see HttpsHostTest).
class UpdateHostTest : public net::HttpsHostTest {
 protected:
  // The server's address for `path`, parsed.
  Url at(std::string_view path) const {
    auto url = parse_url(server.url(path));
    EXPECT_TRUE(url.has_value());
    return url.value_or(Url{});
  }
};

}  // namespace kevo::update
