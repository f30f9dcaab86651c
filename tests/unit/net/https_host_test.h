#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "https_server.h"
#include "net/cancellation.h"
#include "scoped_environment.h"
#include "test_ca.h"

namespace kevo::net {

// A real HTTPS host on 127.0.0.1 whose CA the client trusts through
// SSL_CERT_FILE, with no proxy and no certificate directory in the
// environment so that the machine's own settings cannot leak into a test.
class HttpsHostTest : public testing::Test {
 protected:
  HttpsHostTest() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY", "SSL_CERT_DIR"}) {
      env.unset(name);
    }
    env.set("SSL_CERT_FILE", ca.certificate().string());
  }

  // Cancels `cancellation` from another thread once a streamed answer has
  // been under way for a while; `at` gets the moment of the cancel.
  std::jthread cancel_while_streaming(Cancellation& cancellation,
                                      std::chrono::steady_clock::time_point& at) {
    return std::jthread([this, &cancellation, &at] {
      while (server.active_streams() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      at = std::chrono::steady_clock::now();
      cancellation.cancel();
    });
  }

  test::ScopedEnvironment env;
  test::TestCa ca;
  test::HttpsServer server{ca.issue()};
};

}  // namespace kevo::net
