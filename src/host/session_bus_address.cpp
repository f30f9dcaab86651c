#include "host/session_bus_address.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace kevo::host {
namespace {

constexpr std::string_view kPathKey = "unix:path=";
// A descriptor number far above what a freshly spawned child has open, so
// that the path never resolves by chance in one.
constexpr int kFirstDescriptor = 900;

std::optional<std::string> saved_address;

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

struct PathAddress {
  std::string_view directory;  // escaped, as in the address
  std::string_view name;
  std::string_view rest;  // ",guid=..." and other keys, or empty
};

std::optional<PathAddress> split(std::string_view address) {
  if (!address.starts_with(kPathKey) || address.find(';') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view path = address.substr(kPathKey.size());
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

}  // namespace

std::optional<std::string> process_scoped_bus_address(std::string_view address, int directory_fd) {
  auto parts = split(address);
  if (!parts || directory_fd < 0) return std::nullopt;
  return std::string(kPathKey) + "/proc/self/fd/" + std::to_string(directory_fd) + "/" +
         std::string(parts->name) + std::string(parts->rest);
}

std::optional<std::string> bus_socket_directory(std::string_view address) {
  auto parts = split(address);
  if (!parts) return std::nullopt;
  return unescape(parts->directory);
}

void keep_session_bus_from_children(int, char**, char** envp) {
  constexpr std::string_view kVariable = "DBUS_SESSION_BUS_ADDRESS=";
  for (char** entry = envp; entry && *entry; ++entry) {
    const std::string_view text = *entry;
    if (!text.starts_with(kVariable)) continue;
    const std::string_view address = text.substr(kVariable.size());
    saved_address = std::string(address);
    auto directory = bus_socket_directory(address);
    if (!directory) return;
    const int opened = ::open(directory->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return;
    const int fd = ::fcntl(opened, F_DUPFD_CLOEXEC, kFirstDescriptor);
    ::close(opened);
    if (fd < 0) return;
    auto scoped = process_scoped_bus_address(address, fd);
    // The entry is replaced in the environment block itself, which the C
    // library adopts as its environment after this. The text lives as long
    // as the process.
    char* replaced = scoped ? ::strdup((std::string(kVariable) + *scoped).c_str()) : nullptr;
    if (!replaced) {
      ::close(fd);
      return;
    }
    *entry = replaced;
    return;
  }
}

std::optional<std::string> real_session_bus_address() {
  return saved_address;
}

}  // namespace kevo::host
