#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kevo::host {

// The web engine's page processes register a media player of their own on
// the session bus as soon as a page plays, and no engine setting turns that
// off. They take their environment when they are spawned, so the shell's
// DBUS_SESSION_BUS_ADDRESS names the bus in a way that only this process can
// follow: through a directory descriptor that is closed on exec,
// `unix:path=/proc/self/fd/<fd>/<socket>`. In this process (GTK, the
// accessibility bridge, the tray, our own connections) the address leads to
// the real bus; in a child it leads nowhere.

// The address rewritten to reach the socket through `directory_fd`; nothing
// for addresses it cannot rewrite (several entries, no `unix:path`, a
// relative path).
[[nodiscard]] std::optional<std::string> process_scoped_bus_address(std::string_view address,
                                                                    int directory_fd);

// The directory of the socket named by a single `unix:path` address, with
// the address's escapes decoded.
[[nodiscard]] std::optional<std::string> bus_socket_directory(std::string_view address);

// Scopes the address in the environment block `envp` as above when it can.
// For the program's pre-initialisation array only (whose signature it has):
// that runs before any library's initialiser, while the process has one
// thread. By main, the web engine's libraries have started threads of their
// own (their allocator's scavenger) and no variable may change. A session
// that names its bus only through the runtime directory, without the
// variable, is left as it is.
void keep_session_bus_from_children(int argc, char** argv, char** envp);

// The session bus address as the process was started with, for the
// processes we start ourselves (the restart after an update); nothing when
// the variable was not set.
[[nodiscard]] std::optional<std::string> real_session_bus_address();

}  // namespace kevo::host
