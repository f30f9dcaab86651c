#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kevo::host {

// The relay that carries this process's session bus connections to a bus no
// descriptor can scope (see session_bus_address.h).

// A listening socket that only a descriptor of its own leads to: it is bound
// in a fresh 0700 directory under `parent_directory`, and the name and the
// directory are removed once `descriptor` (O_PATH, at or above
// `first_descriptor`) holds the socket. Both descriptors are closed on exec
// and owned by the caller. Plain system calls only, so the
// pre-initialisation step may call it.
struct RelaySocket {
  int listening = -1;
  int descriptor = -1;
};
[[nodiscard]] std::optional<RelaySocket> bind_relay_socket(std::string_view parent_directory,
                                                           int first_descriptor);

// Accepts connections on `listening` (owned from here on) on a thread of its
// own and carries each to the bus at `address` (an address list, tried in
// order at every connection), bytes and passed descriptors both ways, until
// either side closes. A connection the bus refuses is closed, as the bus
// would close it. False, with the socket closed, when the thread could not
// start.
bool relay_bus_connections(int listening, std::string address);

}  // namespace kevo::host
