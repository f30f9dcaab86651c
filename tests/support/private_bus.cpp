/*
 * Runs a dbus-daemon as a child process on a generated configuration and opens client connections
 * to it. The constructor makes a temporary directory, writes the configuration there, launches the
 * daemon and reads the bus address from its output. When the directory or the process cannot be
 * made it returns early and the address stays empty. The destructor ends the process before it
 * deletes the directory.
 */
#include "private_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace kevo::test {

PrivateBus::PrivateBus(const std::string& listen) {
  g_autofree char* made = g_dir_make_tmp("kevo-bus-test-XXXXXX", nullptr);
  if (!made) return;
  directory_ = made;
  const bool tcp = listen.starts_with("tcp:") || listen.starts_with("nonce-tcp:");
  const std::string config = directory_ + "/bus.conf";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the daemon starts and reads it.
  std::ofstream(config) << "<busconfig>\n<type>session</type>\n<listen>" << listen << "</listen>\n"
                        << (tcp ? "<auth>ANONYMOUS</auth>\n<allow_anonymous/>\n"
                                : "<auth>EXTERNAL</auth>\n")
                        << "<standard_session_servicedirs/>\n"
                           "<policy context=\"default\">\n"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "<allow eavesdrop=\"true\"/>\n<allow own=\"*\"/>\n"
                           "</policy>\n</busconfig>\n";
  const std::string config_arg = "--config-file=" + config;
  const char* argv[] = {"/usr/bin/dbus-daemon", "--nofork", "--print-address=1", config_arg.c_str(),
                        nullptr};
  g_autoptr(GSubprocessLauncher) launcher =
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // The services it starts (the accessibility bus) keep their sockets in its own directory.
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", directory_.c_str(), TRUE);
  process_ = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
  if (!process_) return;
  g_autoptr(GDataInputStream) out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  // Blocks until the daemon writes its address to the pipe; if it exits without printing one, the
  // read gives null.
  g_autofree char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  if (line) address_ = line;
}

PrivateBus::~PrivateBus() {
  if (process_) {
    g_subprocess_force_exit(process_);
    // Waiting after the kill makes sure the daemon has ended before its directory is removed.
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

GDBusConnection* connect_as_client(const std::string& address) {
  g_autoptr(GError) error = nullptr;
  // The message bus flag makes GIO send the Hello call that a bus requires before any other
  // message.
  auto* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) ADD_FAILURE() << (error ? error->message : "no connection");
  return connection;
}

}  // namespace kevo::test
