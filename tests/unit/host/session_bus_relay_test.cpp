// The relay against a real dbus-daemon of the test's own, on the addresses a
// descriptor cannot scope: connections made through the relay's descriptor
// become bus connections, passed descriptors arrive, a closed client leaves
// the bus, and a child process cannot follow the address.

#include "host/session_bus_relay.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "host/session_bus_address.h"
#include "private_bus.h"

extern char** environ;

namespace kevo::host {
namespace {

class TempDirectory {
 public:
  TempDirectory() {
    g_autofree char* made = g_dir_make_tmp("kevo-relay-XXXXXX", nullptr);
    if (made) path_ = made;
  }
  ~TempDirectory() { std::filesystem::remove_all(path_); }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool has_owner(GDBusConnection* connection, const char* name) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  gboolean owned = TRUE;
  if (reply) g_variant_get(reply, "(b)", &owned);
  return owned;
}

// The descriptor of the last "Take" message the filter saw, or kNothingTaken. Written on the
// connection's worker thread and read by the test: an atomic, constant-initialised, so that the
// order needs no hand-off through GLib's locks, which the thread sanitizer cannot see.
constexpr int kNothingTaken = -2;
constinit std::atomic<int> taken_descriptor{kNothingTaken};

GDBusMessage* take_descriptor(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                              gpointer) noexcept {
  if (incoming && g_strcmp0(g_dbus_message_get_member(message), "Take") == 0) {
    GUnixFDList* list = g_dbus_message_get_unix_fd_list(message);
    taken_descriptor.store(list ? g_unix_fd_list_get(list, 0, nullptr) : -1);
  }
  return message;
}

struct Case {
  const char* name;
  const char* listen;  // the pid is added to abstract names
  const char* before;  // entries in front of the bus's address, which do not answer
  bool passes_descriptors;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class BusRelay : public ::testing::TestWithParam<Case> {};

TEST_P(BusRelay, CarriesConnectionsThatOnlyThisProcessCanMake) {
  const auto& c = GetParam();
  TempDirectory dir;
  std::string listen = c.listen;
  if (listen.starts_with("unix:abstract=")) listen += std::to_string(::getpid());
  test::PrivateBus bus(listen);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";

  auto socket = bind_relay_socket(dir.path(), 900);
  ASSERT_TRUE(socket);
  EXPECT_GE(socket->descriptor, 900);
  struct stat about {};
  ASSERT_EQ(::fstat(socket->descriptor, &about), 0);
  EXPECT_TRUE(S_ISSOCK(about.st_mode));
  EXPECT_EQ(about.st_nlink, 0u) << "the socket still has a name";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind("kevo-bus-", 0), 0u)
        << "left behind: " << entry.path();
  }
  ASSERT_TRUE(relay_bus_connections(socket->listening, c.before + bus.address()));
  const std::string through = socket_descriptor_address(socket->descriptor);

  g_autoptr(GDBusConnection) receiving = test::connect_as_client(through);
  g_autoptr(GDBusConnection) sending = test::connect_as_client(through);
  ASSERT_TRUE(receiving && sending);
  const std::string sender = g_dbus_connection_get_unique_name(sending);
  EXPECT_TRUE(has_owner(receiving, sender.c_str()));

  const bool passes =
      (g_dbus_connection_get_capabilities(sending) & G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING) != 0;
  EXPECT_EQ(passes, c.passes_descriptors);
  if (passes) {
    taken_descriptor.store(kNothingTaken);
    const guint filter = g_dbus_connection_add_filter(receiving, take_descriptor, nullptr, nullptr);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    g_autoptr(GUnixFDList) list = g_unix_fd_list_new_from_array(&ends[1], 1);
    g_autoptr(GDBusMessage) message = g_dbus_message_new_signal("/test", "test.Relay", "Take");
    g_dbus_message_set_destination(message, g_dbus_connection_get_unique_name(receiving));
    g_dbus_message_set_body(message, g_variant_new("(h)", 0));
    g_dbus_message_set_unix_fd_list(message, list);
    ASSERT_TRUE(g_dbus_connection_send_message(sending, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                               nullptr, nullptr));
    int received = kNothingTaken;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         received == kNothingTaken && std::chrono::steady_clock::now() < until;) {
      received = taken_descriptor.load();
      if (received == kNothingTaken) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    g_dbus_connection_remove_filter(receiving, filter);
    ASSERT_NE(received, kNothingTaken) << "the message did not arrive";
    ASSERT_GE(received, 0) << "the message arrived without its descriptor";
    // The received end writes into the pipe the sender made.
    ASSERT_EQ(::write(received, "x", 1), 1);
    ::close(received);
    char read_back = 0;
    EXPECT_EQ(::read(ends[0], &read_back, 1), 1);
    EXPECT_EQ(read_back, 'x');
    ::close(ends[0]);
  }

  // A client that closes leaves the bus, so the relay does not hold its
  // connection open.
  ASSERT_TRUE(g_dbus_connection_close_sync(sending, nullptr, nullptr));
  bool gone = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !gone && std::chrono::steady_clock::now() < until;) {
    gone = !has_owner(receiving, sender.c_str());
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the bus still sees the closed client";

  // A child does not inherit the descriptor, so the address leads nowhere
  // there. Started as a plain spawn, which keeps every descriptor not
  // marked to close on exec.
  const std::string child_address = "--address=" + through;
  const char* argv[] = {"/usr/bin/gdbus",
                        "call",
                        child_address.c_str(),
                        "--dest",
                        "org.freedesktop.DBus",
                        "--object-path",
                        "/org/freedesktop/DBus",
                        "--method",
                        "org.freedesktop.DBus.GetId",
                        nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned =
      ::posix_spawn(&child, argv[0], &quiet, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0) << "a child reached the bus";
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BusRelay,
    ::testing::Values(Case{"abstract", "unix:abstract=kevo-relay-test-", "", true},
                      Case{"after_entries_that_do_not_answer", "unix:abstract=kevo-relay-later-",
                           "unix:path=/nonexistent/kevo/bus;unix:abstract=kevo-nobody-listens;",
                           true},
                      Case{"tcp", "tcp:host=127.0.0.1,port=0", "", false},
                      Case{"nonce_tcp", "nonce-tcp:host=127.0.0.1,port=0", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::host
