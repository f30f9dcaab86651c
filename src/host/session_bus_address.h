#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kevo::host {

// The web engine's page processes register a media player of their own on
// the session bus as soon as a page plays, and no engine setting turns that
// off. They take their environment when they are spawned, so the shell's
// DBUS_SESSION_BUS_ADDRESS names the bus in a way that only this process can
// follow: through a descriptor that is closed on exec,
// `unix:path=/proc/self/fd/<fd>/<socket>`. In this process (GTK, the
// accessibility bridge, the tray, our own connections) the address leads to
// the real bus; in a child it leads nowhere.
//
// A socket in a directory is reached through a descriptor of the directory.
// A bus no descriptor can scope (an abstract socket, tcp, nonce-tcp) is
// reached through a relay of our own: a socket bound in a private directory
// that is removed at once, so that only a descriptor of the socket itself
// leads to it, whose connections are carried to the real address.

// How the shell keeps an address from its children.
enum class BusScope {
  Descriptors,  // every entry is a socket in a directory
  Relay,        // entries a relay can connect to, in their order
  None,         // nothing we can scope; left as it is
};

[[nodiscard]] BusScope bus_scope(std::string_view address);

// The directories of the sockets of an address list whose every entry is an
// absolute `unix:path`, in order and with the address's escapes decoded.
[[nodiscard]] std::optional<std::vector<std::string>> bus_socket_directories(
    std::string_view address);

// The list with entry i rewritten to reach its socket through
// `directory_fds[i]`; nothing for a list `bus_socket_directories` refuses or
// a descriptor count that does not match.
[[nodiscard]] std::optional<std::string> process_scoped_bus_address(
    std::string_view address, std::span<const int> directory_fds);

// The address of a socket reached through a descriptor of the socket itself.
[[nodiscard]] std::string socket_descriptor_address(int socket_fd);

// The bus a session names only through its runtime directory, as the D-Bus
// libraries look for it when the variable is absent, reached through a
// descriptor of that directory.
[[nodiscard]] std::string runtime_directory_bus_address(int directory_fd);

// The descriptor of an address `runtime_directory_bus_address` made; nothing
// for any other address.
[[nodiscard]] std::optional<int> runtime_directory_bus_descriptor(std::string_view address);

// Scopes the session bus in the environment block `envp` as above when it
// can. For the program's pre-initialisation array only (whose signature it
// has): that runs before any library's initialiser, while the process has
// one thread. By main, the web engine's libraries have started threads of
// their own (their allocator's scavenger) and no variable may change.
//
// The C library adopts `envp` as the environment only after this step (its
// own initialiser assigns it), so an entry can be replaced here but none
// added: a setenv here is lost. A session that names its bus only through
// the runtime directory needs one more variable, so the program starts
// itself again with it, once, before any library has run.
void keep_session_bus_from_children(int argc, char** argv, char** envp);

// Starts carrying connections to the real bus when the address needed the
// relay; does nothing otherwise. Once, at the start of main, before anything
// connects to the session bus: a connection made earlier waits until then.
void start_session_bus_relay();

// The session bus address as the process was started with, for the
// processes we start ourselves (the restart after an update); nothing when
// the variable was not set.
[[nodiscard]] std::optional<std::string> real_session_bus_address();

}  // namespace kevo::host
