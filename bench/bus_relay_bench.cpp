// What reaching the session bus through the relay costs, beside reaching it
// directly: the round trip of a call to the bus itself, on a dbus-daemon
// listening on an abstract socket; and what the second start costs a session
// that names its bus only through the runtime directory, beside one that
// names it in the variable: a `--help` run from exec to exit.
//
//   kevo-bus-relay-bench <bus-address> [calls] [starts]

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/session_bus_address.h"
#include "host/session_bus_relay.h"
#include "spread.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Round trips of GetId to the bus, in microseconds.
std::vector<double> round_trips(GDBusConnection* connection, int calls) {
  std::vector<double> samples;
  for (int i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return {};
    samples.push_back(micros_since(start));
  }
  return samples;
}

// Milliseconds from exec to exit of `shell --help` with `environment`.
std::vector<double> help_runs(const std::string& shell, std::vector<std::string> environment,
                              int starts) {
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* argv[] = {shell.c_str(), "--help", nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  std::vector<double> samples;
  for (int i = 0; i < starts; ++i) {
    pid_t pid = -1;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char* const*>(argv), envp.data()) !=
        0) {
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
    samples.push_back(micros_since(start) / 1000.0);
  }
  posix_spawn_file_actions_destroy(&quiet);
  return samples;
}

// The environment without the bus variable and with `runtime` as the runtime directory.
std::vector<std::string> environment_with(const std::string& runtime,
                                          const std::string* bus_address) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.starts_with("DBUS_SESSION_BUS_ADDRESS=") || text.starts_with("XDG_RUNTIME_DIR=")) {
      continue;
    }
    out.push_back(text);
  }
  out.push_back("XDG_RUNTIME_DIR=" + runtime);
  if (bus_address) out.push_back("DBUS_SESSION_BUS_ADDRESS=" + *bus_address);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <bus-address> [calls] [starts]\n", argv[0]);
    return 2;
  }
  const std::string address = argv[1];
  const int calls = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int starts = argc > 3 ? std::atoi(argv[3]) : 50;

  g_autofree char* made = g_dir_make_tmp("kevo-relay-bench-XXXXXX", nullptr);
  const std::string directory = made ? made : "/tmp";
  auto socket = kevo::host::bind_relay_socket(directory, 900);
  if (!socket || !kevo::host::relay_bus_connections(socket->listening, address)) {
    std::fprintf(stderr, "the relay did not start\n");
    return 1;
  }
  constexpr auto kClient =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  const std::string relayed_address = kevo::host::socket_descriptor_address(socket->descriptor);
  g_autoptr(GDBusConnection) direct =
      g_dbus_connection_new_for_address_sync(address.c_str(), kClient, nullptr, nullptr, nullptr);
  g_autoptr(GDBusConnection) relayed = g_dbus_connection_new_for_address_sync(
      relayed_address.c_str(), kClient, nullptr, nullptr, nullptr);
  if (!direct || !relayed) {
    std::fprintf(stderr, "no connection to the bus, %s\n", direct ? "through the relay" : "direct");
    return 1;
  }
  // Both warmed up alike before measuring.
  (void)round_trips(direct, 100);
  (void)round_trips(relayed, 100);
  const auto direct_spread = kevo::bench::spread_of(round_trips(direct, calls));
  const auto relayed_spread = kevo::bench::spread_of(round_trips(relayed, calls));
  std::printf("bus round trip, direct:        %s (p99 %.0f)\n",
              kevo::bench::describe(direct_spread, "us").c_str(), direct_spread.p99);
  std::printf("bus round trip, through relay: %s (p99 %.0f)\n",
              kevo::bench::describe(relayed_spread, "us").c_str(), relayed_spread.p99);

  // A socket where the D-Bus libraries look when the variable is absent.
  const std::string runtime_bus = directory + "/bus";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::strncpy(where.sun_path, runtime_bus.c_str(), sizeof where.sun_path - 1);
  if (::bind(listening, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      ::listen(listening, 4) != 0) {
    std::fprintf(stderr, "no socket at %s\n", runtime_bus.c_str());
    return 1;
  }
  const std::string named = "unix:path=" + runtime_bus;
  const std::string shell = KEVO_BENCH_SHELL;
  const auto with_variable =
      kevo::bench::spread_of(help_runs(shell, environment_with(directory, &named), starts));
  const auto runtime_only =
      kevo::bench::spread_of(help_runs(shell, environment_with(directory, nullptr), starts));
  std::printf("--help, bus in the variable:        %s\n",
              kevo::bench::describe(with_variable, "ms", 1).c_str());
  std::printf("--help, bus in the runtime directory: %s\n",
              kevo::bench::describe(runtime_only, "ms", 1).c_str());
  ::close(listening);
  std::filesystem::remove_all(directory);
  return direct_spread.n == static_cast<std::size_t>(calls) && with_variable.n > 0 &&
                 runtime_only.n > 0
             ? 0
             : 1;
}
