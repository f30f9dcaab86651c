#include "host/session_bus_address.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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

bool single_threaded() {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) return false;
  int count = 0;
  for (const auto& task : tasks) {
    (void)task;
    ++count;
  }
  return count == 1;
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

// Without the variable, the bus library falls back to the runtime
// directory's socket, and so would a child.
std::optional<std::string> runtime_directory_bus() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::string path = std::string(runtime) + "/bus";
  for (char c : path) {
    const bool plain =
        std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' || c == '.';
    if (!plain) return std::nullopt;
  }
  std::error_code error;
  if (!std::filesystem::is_socket(path, error)) return std::nullopt;
  return std::string(kPathKey) + path;
}

void keep_session_bus_from_children() {
  const char* from_environment = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (from_environment) saved_address = from_environment;
  if (!single_threaded()) return;
  const auto address =
      from_environment ? std::optional<std::string>(from_environment) : runtime_directory_bus();
  if (!address) return;
  auto directory = bus_socket_directory(*address);
  if (!directory) return;
  const int opened = ::open(directory->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return;
  const int fd = ::fcntl(opened, F_DUPFD_CLOEXEC, kFirstDescriptor);
  ::close(opened);
  if (fd < 0) return;
  auto scoped = process_scoped_bus_address(*address, fd);
  if (!scoped || ::setenv("DBUS_SESSION_BUS_ADDRESS", scoped->c_str(), 1) != 0) ::close(fd);
}

std::optional<std::string> real_session_bus_address() {
  return saved_address;
}

}  // namespace kevo::host
