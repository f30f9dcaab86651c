#include "host/session_bus_address.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/session_bus_relay.h"

namespace kevo::host {
namespace {

constexpr std::string_view kVariable = "DBUS_SESSION_BUS_ADDRESS=";
constexpr std::string_view kRuntimeVariable = "XDG_RUNTIME_DIR=";
// Set only for the program's second start with a bus found in the runtime
// directory, and removed there before any library sees it.
constexpr std::string_view kRestartedVariable = "KEVO_SESSION_BUS_FROM_RUNTIME_DIRECTORY=";
constexpr std::string_view kPathKey = "unix:path=";
constexpr std::string_view kDescriptorPrefix = "unix:path=/proc/self/fd/";
constexpr std::string_view kRuntimeSocket = "/bus";
// A descriptor number far above what a freshly spawned child has open, so
// that the path never resolves by chance in one.
constexpr int kFirstDescriptor = 900;

// Constant-initialised, so the pre-initialisation step may write them before
// any static initialiser runs.
std::optional<std::string> saved_address;
std::optional<RelaySocket> pending_relay;
std::optional<std::string> relay_target;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = hex_digit(value[i + 1]), low = hex_digit(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The entries of an address list, in order; empty entries count for nothing.
std::vector<std::string_view> entries(std::string_view address) {
  std::vector<std::string_view> out;
  while (!address.empty()) {
    const auto end = address.find(';');
    const auto entry = address.substr(0, end);
    if (!entry.empty()) out.push_back(entry);
    if (end == std::string_view::npos) break;
    address.remove_prefix(end + 1);
  }
  return out;
}

struct PathAddress {
  std::string_view directory;  // escaped, as in the address
  std::string_view name;
  std::string_view rest;  // ",guid=..." and other keys, or empty
};

std::optional<PathAddress> split_path(std::string_view entry) {
  if (!entry.starts_with(kPathKey)) return std::nullopt;
  std::string_view path = entry.substr(kPathKey.size());
  std::string_view rest;
  if (auto comma = path.find(','); comma != std::string_view::npos) {
    rest = path.substr(comma);
    path = path.substr(0, comma);
  }
  const auto slash = path.rfind('/');
  if (!path.starts_with('/') || slash == std::string_view::npos || slash + 1 == path.size()) {
    return std::nullopt;
  }
  return PathAddress{slash == 0 ? std::string_view("/") : path.substr(0, slash),
                     path.substr(slash + 1), rest};
}

// Whether the relay's client library connects to the entry: a unix socket
// by path or abstract name, tcp or nonce-tcp. Listening-only forms
// (`unix:tmpdir=`) and transports such as `autolaunch:` are not.
bool relay_reaches(std::string_view entry) {
  const auto colon = entry.find(':');
  if (colon == std::string_view::npos) return false;
  const auto transport = entry.substr(0, colon);
  if (transport == "tcp" || transport == "nonce-tcp") return true;
  if (transport != "unix") return false;
  for (auto keys = entry.substr(colon + 1); !keys.empty();) {
    const auto end = keys.find(',');
    const auto key = keys.substr(0, end);
    if (key.starts_with("path=") || key.starts_with("abstract=")) return true;
    if (end == std::string_view::npos) break;
    keys.remove_prefix(end + 1);
  }
  return false;
}

// Opens each socket's directory and rewrites the list through them; nothing,
// with every descriptor closed, when one does not open.
std::optional<std::string> scope_through_directories(std::string_view address) {
  auto directories = bus_socket_directories(address);
  if (!directories) return std::nullopt;
  std::vector<int> fds;
  for (const auto& directory : *directories) {
    const int opened = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = opened < 0 ? -1 : ::fcntl(opened, F_DUPFD_CLOEXEC, kFirstDescriptor);
    if (opened >= 0) ::close(opened);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  auto scoped = fds.size() == directories->size() ? process_scoped_bus_address(address, fds)
                                                  : std::optional<std::string>();
  if (!scoped) {
    for (int fd : fds) ::close(fd);
  }
  return scoped;
}

// Binds the relay's socket for `address`; the relay itself starts in main.
std::optional<std::string> scope_through_relay(std::string_view address,
                                               const char* runtime_directory) {
  auto socket = runtime_directory && runtime_directory[0] == '/'
                    ? bind_relay_socket(runtime_directory, kFirstDescriptor)
                    : std::nullopt;
  if (!socket) socket = bind_relay_socket("/tmp", kFirstDescriptor);
  if (!socket) return std::nullopt;
  pending_relay = socket;
  relay_target = std::string(address);
  return socket_descriptor_address(socket->descriptor);
}

// The program once more, with the runtime directory's bus named through a
// descriptor that outlives the exec; returns only when that fails.
void start_again_with_runtime_bus(char** argv, char** envp, const char* runtime_directory) {
  // Started through the dynamic loader by hand, /proc/self/exe is the loader.
  if (::getauxval(AT_BASE) == 0 || !runtime_directory || runtime_directory[0] != '/') return;
  const std::string socket = std::string(runtime_directory) + std::string(kRuntimeSocket);
  struct stat about {};
  // Where the D-Bus libraries look when the variable is absent, and what
  // they accept there.
  if (::stat(socket.c_str(), &about) != 0 || !S_ISSOCK(about.st_mode) ||
      about.st_uid != ::geteuid()) {
    return;
  }
  const int opened = ::open(runtime_directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return;
  const int fd = ::fcntl(opened, F_DUPFD, kFirstDescriptor);
  ::close(opened);
  if (fd < 0) return;
  const std::string bus = std::string(kVariable) + runtime_directory_bus_address(fd);
  const std::string restarted = std::string(kRestartedVariable) + "1";
  std::vector<char*> environment;
  for (char** entry = envp; entry && *entry; ++entry) environment.push_back(*entry);
  environment.push_back(const_cast<char*>(bus.c_str()));
  environment.push_back(const_cast<char*>(restarted.c_str()));
  environment.push_back(nullptr);
  ::execve("/proc/self/exe", argv, environment.data());
  ::close(fd);
}

// Removes the entry at `entry` from the block, keeping the others in order.
void remove_entry(char** entry) {
  for (; *entry; ++entry) *entry = entry[1];
}

}  // namespace

BusScope bus_scope(std::string_view address) {
  const auto list = entries(address);
  if (list.empty()) return BusScope::None;
  if (bus_socket_directories(address)) return BusScope::Descriptors;
  for (const auto entry : list) {
    if (!relay_reaches(entry)) return BusScope::None;
  }
  return BusScope::Relay;
}

std::optional<std::vector<std::string>> bus_socket_directories(std::string_view address) {
  const auto list = entries(address);
  if (list.empty()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto entry : list) {
    auto parts = split_path(entry);
    auto directory = parts ? unescape(parts->directory) : std::nullopt;
    if (!directory) return std::nullopt;
    out.push_back(std::move(*directory));
  }
  return out;
}

std::optional<std::string> process_scoped_bus_address(std::string_view address,
                                                      std::span<const int> directory_fds) {
  const auto list = entries(address);
  if (list.empty() || list.size() != directory_fds.size()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto parts = split_path(list[i]);
    if (!parts || directory_fds[i] < 0 || !unescape(parts->directory)) return std::nullopt;
    if (!out.empty()) out += ';';
    out += std::string(kDescriptorPrefix) + std::to_string(directory_fds[i]) + "/" +
           std::string(parts->name) + std::string(parts->rest);
  }
  return out;
}

std::string socket_descriptor_address(int socket_fd) {
  return std::string(kDescriptorPrefix) + std::to_string(socket_fd);
}

std::string runtime_directory_bus_address(int directory_fd) {
  return std::string(kDescriptorPrefix) + std::to_string(directory_fd) +
         std::string(kRuntimeSocket);
}

std::optional<int> runtime_directory_bus_descriptor(std::string_view address) {
  if (!address.starts_with(kDescriptorPrefix) || !address.ends_with(kRuntimeSocket)) {
    return std::nullopt;
  }
  const auto number = address.substr(
      kDescriptorPrefix.size(), address.size() - kDescriptorPrefix.size() - kRuntimeSocket.size());
  int fd = -1;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
  if (error != std::errc() || end != number.data() + number.size() || fd < 0) {
    return std::nullopt;
  }
  return fd;
}

void keep_session_bus_from_children(int, char** argv, char** envp) {
  // A program that gains privileges keeps its environment as the C library
  // sanitises it.
  if (::getauxval(AT_SECURE) != 0) return;
  char** bus = nullptr;
  char** restarted = nullptr;
  const char* runtime_directory = nullptr;
  for (char** entry = envp; entry && *entry; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with(kVariable)) bus = entry;
    if (text.starts_with(kRestartedVariable)) restarted = entry;
    if (text.starts_with(kRuntimeVariable)) runtime_directory = *entry + kRuntimeVariable.size();
  }
  if (restarted) {
    // The second start: the session named no bus, and children are given
    // none, as before; the descriptor now closes on exec.
    remove_entry(restarted);
    if (bus && bus < restarted) {
      const auto fd = runtime_directory_bus_descriptor(*bus + kVariable.size());
      if (fd && ::fcntl(*fd, F_SETFD, FD_CLOEXEC) == 0) return;
    }
    // Not a start of ours after all: the entries moved, look again.
    return keep_session_bus_from_children(0, argv, envp);
  }
  if (!bus) {
    start_again_with_runtime_bus(argv, envp, runtime_directory);
    return;
  }
  const std::string_view address = *bus + kVariable.size();
  saved_address = std::string(address);
  std::optional<std::string> scoped;
  switch (bus_scope(address)) {
    case BusScope::Descriptors:
      // A directory that does not open now has no descriptor to lead
      // through; the relay still tries every entry in order.
      scoped = scope_through_directories(address);
      if (!scoped) scoped = scope_through_relay(address, runtime_directory);
      break;
    case BusScope::Relay:
      scoped = scope_through_relay(address, runtime_directory);
      break;
    case BusScope::None:
      return;
  }
  if (!scoped) return;
  // The entry is replaced in the environment block itself, which the C
  // library adopts as its environment after this. The text lives as long
  // as the process.
  if (char* replaced = ::strdup((std::string(kVariable) + *scoped).c_str())) *bus = replaced;
}

void start_session_bus_relay() {
  if (!pending_relay || !relay_target) return;
  const auto socket = *std::exchange(pending_relay, std::nullopt);
  if (!relay_bus_connections(socket.listening, *std::exchange(relay_target, std::nullopt))) {
    // Connections to the descriptor are refused now, not left waiting.
    std::fputs("the session bus cannot be reached: its relay did not start\n", stderr);
  }
}

std::optional<std::string> real_session_bus_address() {
  return saved_address;
}

}  // namespace kevo::host
