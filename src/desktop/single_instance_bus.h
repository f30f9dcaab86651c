#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "host/gobject_ptr.h"
#include "host/result.h"

namespace kevo::desktop {

// Blocking calls on the user bus for the single-instance channel. Each waits for the bus's
// answer; none needs a main loop, since GDBus does its I/O on a worker thread of its own.

// A connection of our own to the user bus (the address the environment gives, found the way
// GLib finds the session bus), registered with the bus so it can own names.
[[nodiscard]] Result<host::GObjectPtr<GDBusConnection>> connect_to_user_bus();

// Closes the connection, flushing what is queued; failures are moot at that point.
void close_bus_connection(host::GObjectPtr<GDBusConnection>& connection);

// Calls ExecuteCallback on the first instance and waits for its reply.
[[nodiscard]] Result<> forward_launch(GDBusConnection* connection, const std::string& bus_name,
                                      const std::string& object_path,
                                      const std::vector<std::string>& argv, const std::string& cwd);

// The arguments as UTF-8: valid ones unchanged, bytes that are not UTF-8 replaced by U+FFFD, so
// every argument still arrives in its place.
[[nodiscard]] std::vector<std::string> utf8_arguments(const std::vector<std::string>& argv);

// The working directory as UTF-8, or empty when it cannot be read (deleted, say) or is not
// valid UTF-8.
[[nodiscard]] std::string working_directory_text();

}  // namespace kevo::desktop
