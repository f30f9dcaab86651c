// The page bridge against the real web engine: calls posted from another
// thread reach the page in the main window, hidden or not, one by one and in
// order; a page without the bridge object raises nothing.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <thread>

#include "app/windows.h"
#include "harness/fixture_server.h"
#include "harness/host_context.h"
#include "harness/pump.h"
#include "harness/wait.h"
#include "host/application.h"
#include "host/page_bridge.h"
#include "host/window.h"

namespace kevo::e2e {
namespace {

constexpr int kPort = KEVO_E2E_FRONTEND_PORT;

class BridgeTest : public ::testing::Test {
 protected:
  void open(const std::string& fixture_name) {
    server_ =
        std::make_unique<FixtureServer>(kPort, std::string(KEVO_E2E_FIXTURES) + "/" + fixture_name);
    app_ = std::make_unique<host::Application>(test_host_context(), host::LaunchInfo{});
    ASSERT_FALSE(app_->build().has_value());
    auto created =
        app_->create_window(app::main_window("http://127.0.0.1:" + std::to_string(kPort)));
    ASSERT_TRUE(created) << created.error().text;
    main_ = *created;
  }

  std::unique_ptr<FixtureServer> server_;
  std::unique_ptr<host::Application> app_;
  std::shared_ptr<host::Window> main_;
};

TEST_F(BridgeTest, CallsFromAnotherThreadReachTheHiddenPageInOrder) {
  open("basic");
  ASSERT_TRUE(pump_until([&] { return server_->count("flag:/:true") == 1; }));
  ASSERT_FALSE(*main_->is_visible()) << "main is created hidden";

  std::thread caller([&] {
    for (auto method : {host::bridge::kNext, host::bridge::kNext, host::bridge::kNext,
                        host::bridge::kTogglePlay, host::bridge::kPrev}) {
      host::bridge::call_bridge(*main_, method);
    }
  });
  caller.join();

  const std::vector<std::string> expected{"bridge:next", "bridge:next", "bridge:next",
                                          "bridge:togglePlay", "bridge:prev"};
  auto calls = [&] {
    std::vector<std::string> seen;
    for (const auto& line : server_->reports()) {
      if (line.starts_with("bridge:")) seen.push_back(line);
    }
    return seen;
  };
  EXPECT_TRUE(pump_until([&] { return calls().size() >= expected.size(); }));
  EXPECT_EQ(calls(), expected) << "three quick next calls arrive as three, in order";
}

TEST_F(BridgeTest, APageWithoutTheBridgeObjectRaisesNothing) {
  open("nobridge");
  ASSERT_TRUE(pump_until([&] { return server_->count("nobridge:loaded") == 1; }));
  host::bridge::call_bridge(*main_, host::bridge::kNext);
  host::bridge::call_bridge(*main_, host::bridge::kTogglePlay);
  // The page keeps ticking after the calls; none of them raised an error.
  const auto before = server_->reports().size();
  ASSERT_TRUE(pump_until([&] { return server_->reports().size() >= before + 3; }));
  for (const auto& line : server_->reports()) EXPECT_FALSE(line.starts_with("error:")) << line;
}

}  // namespace
}  // namespace kevo::e2e
