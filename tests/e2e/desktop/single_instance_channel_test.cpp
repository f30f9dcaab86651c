// The single-instance service in this process, against the private session bus of the test
// session: what the channel exports, what reaches the callback, the wrong-body reply, the
// hand-over of a racing start and the name release. No display is needed for any of it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bus_client.h"
#include "desktop/instance_name.h"
#include "desktop/single_instance_service.h"
#include "harness/wait.h"
#include "host/application.h"

namespace kevo::e2e {
namespace {

using desktop::SingleInstanceService;
using host::Startup;

// A hyphen in the identifier: the object path must turn it into an underscore.
constexpr const char* kIdentifier = "app.kevo-music.channel.desktop";
constexpr const char* kBusName = "app.kevo-music.channel.desktop.SingleInstance";
constexpr const char* kObjectPath = "/app/kevo_music/channel/desktop/SingleInstance";
constexpr const char* kInterface = "org.SingleInstance.DBus";

struct Launch {
  std::vector<std::string> argv;
  std::string cwd;
  std::thread::id thread;
};

// What the first instance's callback saw, from whichever thread it ran on.
class Received {
 public:
  SingleInstanceService::SecondLaunch callback(std::chrono::milliseconds delay = {}) {
    return [this, delay](host::Application&, const std::vector<std::string>& argv,
                         const std::string& cwd) {
      std::this_thread::sleep_for(delay);  // a slow callback, to see when the reply leaves
      std::lock_guard lock(mutex_);
      launches_.push_back({argv, cwd, std::this_thread::get_id()});
      returned_ = true;
    };
  }
  std::vector<Launch> launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
  }
  bool returned() const {
    std::lock_guard lock(mutex_);
    return returned_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Launch> launches_;
  bool returned_ = false;
};

// One start of the shell as far as the channel is concerned.
host::Context context() {
  host::Context context;
  context.identifier = kIdentifier;
  return context;
}

host::LaunchInfo launch(std::vector<std::string> argv) {
  host::LaunchInfo launch;
  launch.argv = std::move(argv);
  return launch;
}

struct Instance {
  explicit Instance(std::vector<std::string> argv, SingleInstanceService::SecondLaunch callback)
      : app(context(), launch(std::move(argv))), service(std::move(callback)) {}
  Result<Startup> start() { return service.start(app); }

  host::Application app;
  SingleInstanceService service;
};

TEST(SingleInstanceChannel, DerivedPathExportsExactlyTheOneMethod) {
  Received received;
  Instance first({"kevo-desktop"}, received.callback());
  ASSERT_EQ(first.start(), Startup::Continue);

  BusClient bus;
  ASSERT_TRUE(bus.name_has_owner(kBusName));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus.connection(), kBusName, kObjectPath, "org.freedesktop.DBus.Introspectable", "Introspect",
      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_TRUE(reply) << error->message;
  const char* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(xml, &error);
  ASSERT_TRUE(node) << xml;
  GDBusInterfaceInfo* interface = g_dbus_node_info_lookup_interface(node, kInterface);
  ASSERT_TRUE(interface) << xml;

  std::vector<std::string> methods;
  for (GDBusMethodInfo** m = interface->methods; m && *m; ++m) methods.push_back((*m)->name);
  ASSERT_EQ(methods, std::vector<std::string>{"ExecuteCallback"});
  GDBusMethodInfo* method = interface->methods[0];
  std::vector<std::pair<std::string, std::string>> in;
  for (GDBusArgInfo** a = method->in_args; a && *a; ++a)
    in.emplace_back((*a)->name, (*a)->signature);
  EXPECT_EQ(in, (std::vector<std::pair<std::string, std::string>>{{"argv", "as"}, {"cwd", "s"}}));
  EXPECT_TRUE(!method->out_args || !method->out_args[0]) << "no out arguments";
  EXPECT_FALSE(interface->signals && interface->signals[0]);
  EXPECT_FALSE(interface->properties && interface->properties[0]);
}

TEST(SingleInstanceChannel, CallReachesTheCallbackOnTheChannelThreadThenGetsAnEmptyReply) {
  Received received;
  Instance first({"kevo-desktop"}, received.callback(std::chrono::milliseconds(300)));
  ASSERT_EQ(first.start(), Startup::Continue);

  // This thread runs no main loop at all and is blocked in the call: the channel must answer
  // on its own thread.
  BusClient bus;
  const std::vector<std::string> argv{"/opt/kevo/kevo-desktop", "--one", "two words", "три"};
  const auto answer = bus.execute_callback(kBusName, kObjectPath, argv, "/home/user/Музыка");
  ASSERT_EQ(answer.reply_type, "()") << answer.error_name;
  // The callback sleeps before it records; a reply sent before it returned would find nothing.
  EXPECT_TRUE(received.returned());
  const auto launches = received.launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].argv, argv);
  EXPECT_EQ(launches[0].cwd, "/home/user/Музыка");
  EXPECT_NE(launches[0].thread, std::this_thread::get_id());
}

class WrongBody : public ::testing::TestWithParam<const char*> {};

TEST_P(WrongBody, GetsAnErrorReplyAndNeverReachesTheCallback) {
  Received received;
  Instance first({"kevo-desktop"}, received.callback());
  ASSERT_EQ(first.start(), Startup::Continue);

  BusClient bus;
  const auto wrong = bus.call(kBusName, kObjectPath, kInterface, "ExecuteCallback", GetParam());
  EXPECT_FALSE(wrong.reply_type);
  EXPECT_EQ(wrong.error_name, "org.freedesktop.DBus.Error.InvalidArgs");
  // Calls are handled in order: once a good one is answered, the wrong one would have run.
  ASSERT_EQ(bus.execute_callback(kBusName, kObjectPath, {"good"}, "/").reply_type, "()");
  const auto launches = received.launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].argv, std::vector<std::string>{"good"});
}

INSTANTIATE_TEST_SUITE_P(Bodies, WrongBody,
                         ::testing::Values("()", "('/tmp',)", "(['a'],)", "('a', ['b'])",
                                           "(['a'], 7)", "(['a'], '/', '/')", "([1], '/')"));

TEST(SingleInstanceChannel, ASecondStartHandsOverItsArgumentsAndWorkingDirectory) {
  Received received;
  Instance first({"kevo-desktop"}, received.callback());
  ASSERT_EQ(first.start(), Startup::Continue);

  char directory[] = "/tmp/kevo-channel-cwd.XXXXXX";
  ASSERT_TRUE(mkdtemp(directory));
  char previous[4096];
  ASSERT_TRUE(getcwd(previous, sizeof previous));
  ASSERT_EQ(chdir(directory), 0);
  Received unused;
  // Arguments that are not UTF-8 still arrive, in their place, made valid.
  Instance second({"/opt/kevo/kevo-desktop", "--extra", "a b", "bad\xff"}, unused.callback());
  const auto started = second.start();
  ASSERT_EQ(chdir(previous), 0);
  rmdir(directory);

  EXPECT_EQ(started, Startup::HandedOver);
  const auto launches = received.launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"/opt/kevo/kevo-desktop", "--extra", "a b",
                                                        "bad\xef\xbf\xbd"}));
  EXPECT_EQ(launches[0].cwd, directory);
  EXPECT_TRUE(unused.launches().empty());
}

TEST(SingleInstanceChannel, StartsRacingEachOtherLeaveOneFirstInstanceThatHearsAllOthers) {
  constexpr int kStarts = 12;
  Received received;
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < kStarts; ++i) {
    instances.push_back(std::make_unique<Instance>(
        std::vector<std::string>{"kevo-desktop", std::to_string(i)}, received.callback()));
  }
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  std::vector<std::future<Result<Startup>>> outcomes;
  for (auto& instance : instances) {
    outcomes.push_back(std::async(std::launch::async, [&instance, gate] {
      gate.wait();
      return instance->start();
    }));
  }
  go.set_value();
  int first = 0, handed_over = 0;
  for (auto& outcome : outcomes) {
    const auto started = outcome.get();
    ASSERT_TRUE(started);
    (*started == Startup::Continue ? first : handed_over)++;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(handed_over, kStarts - 1);
  // Each racing launch found the method behind the name, so every one of them was heard.
  EXPECT_EQ(received.launches().size(), static_cast<std::size_t>(kStarts - 1));
}

TEST(SingleInstanceChannel, StopReleasesTheNameForTheNextStart) {
  BusClient bus;
  Received received;
  {
    Instance first({"kevo-desktop"}, received.callback());
    ASSERT_EQ(first.start(), Startup::Continue);
    ASSERT_TRUE(bus.name_has_owner(kBusName));
    first.service.stop(first.app);
    EXPECT_FALSE(bus.name_has_owner(kBusName));
    Instance next({"kevo-desktop"}, received.callback());
    EXPECT_EQ(next.start(), Startup::Continue);
    EXPECT_TRUE(bus.name_has_owner(kBusName));
  }
  EXPECT_TRUE(received.launches().empty());
}

class UnreachableBus : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreachableBus, StartsWithoutTheChannel) {
  const char* real = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = real ? real : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", GetParam(), 1);
  Received received;
  Instance alone({"kevo-desktop"}, received.callback());
  const auto started = alone.start();
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  EXPECT_EQ(started, Startup::Continue);
  EXPECT_FALSE(BusClient().name_has_owner(kBusName));
}

INSTANTIATE_TEST_SUITE_P(Addresses, UnreachableBus,
                         ::testing::Values("unix:path=/nonexistent/kevo-bus", "not an address",
                                           "tcp:host=127.0.0.1,port=1"));

}  // namespace
}  // namespace kevo::e2e
