#include "host/session_bus_relay.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <thread>

#include "system/unique_fd.h"

namespace kevo::host {
namespace {

using system::UniqueFd;

// The most descriptors the kernel passes in one message.
constexpr std::size_t kMaxPassedDescriptors = 253;

// Both sockets of one relayed connection; closed once both directions ended.
struct Link {
  UniqueFd client;
  UniqueFd bus;
  // Ends both directions: the other one's blocking read returns at once.
  void end() const noexcept {
    ::shutdown(client.get(), SHUT_RDWR);
    ::shutdown(bus.get(), SHUT_RDWR);
  }
};

bool send_all(int to, std::span<const char> data, std::span<const int> descriptors) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    iovec chunk{const_cast<char*>(data.data() + sent), data.size() - sent};
    msghdr message{};
    message.msg_iov = &chunk;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)> control;
    // The descriptors travel with the first byte they came with, so the far
    // side attaches them to the same message.
    if (sent == 0 && !descriptors.empty()) {
      message.msg_control = control.data();
      message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
      std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    const ssize_t n = ::sendmsg(to, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Carries what `from` sends to `to` until either fails or closes.
void carry(int from, int to) noexcept {
  std::array<char, 64 * 1024> data;
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)> control;
  for (;;) {
    iovec chunk{data.data(), data.size()};
    msghdr message{};
    message.msg_iov = &chunk;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // Closed on exec: the engine starts processes while descriptors pass.
    const ssize_t n = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::array<int, kMaxPassedDescriptors> passed;
    std::size_t count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t in_header = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < in_header && count < passed.size(); ++i) {
        std::memcpy(&passed[count++], CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      }
    }
    // Descriptors cut off would leave a message without them: end the
    // connection rather than carry a broken one.
    const bool whole = (message.msg_flags & MSG_CTRUNC) == 0;
    const bool carried = whole && send_all(to, std::span(data.data(), static_cast<std::size_t>(n)),
                                           std::span(passed.data(), count));
    for (std::size_t i = 0; i < count; ++i) ::close(passed[i]);
    if (!carried) return;
  }
}

// A blocking descriptor of a new connection to the bus, ready for the
// client's authentication; nothing when no entry of the address answers.
UniqueFd connect_to_bus(const std::string& address) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GIOStream) stream =
      g_dbus_address_get_stream_sync(address.c_str(), nullptr, nullptr, &error);
  if (!stream || !G_IS_SOCKET_CONNECTION(stream)) return {};
  GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
  // The stream closes its own descriptor when it goes; the copy stays.
  UniqueFd copy(::fcntl(g_socket_get_fd(socket), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return {};
  const int flags = ::fcntl(copy.get(), F_GETFL);
  if (flags < 0 || ::fcntl(copy.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return {};
  return copy;
}

void serve(UniqueFd client, const std::string& address) noexcept {
  UniqueFd bus = connect_to_bus(address);
  if (!bus.valid()) return;
  std::shared_ptr<Link> link;
  try {
    link = std::make_shared<Link>(Link{std::move(client), std::move(bus)});
    std::thread([link]() noexcept {
      carry(link->bus.get(), link->client.get());
      link->end();
    }).detach();
  } catch (...) {
    return;
  }
  carry(link->client.get(), link->bus.get());
  link->end();
}

void accept_connections(UniqueFd listening, std::shared_ptr<const std::string> address) noexcept {
  for (;;) {
    const int accepted = ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return;
      // Out of descriptors or memory, or a connection that went away: the
      // next one may fare better.
      if (errno != EINTR && errno != ECONNABORTED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    UniqueFd client(accepted);
    try {
      std::thread([client = std::move(client), address]() mutable noexcept {
        serve(std::move(client), *address);
      }).detach();
    } catch (...) {
      // The connection is closed: its client sees a bus that went away.
    }
  }
}

}  // namespace

std::optional<RelaySocket> bind_relay_socket(std::string_view parent_directory,
                                             int first_descriptor) {
  std::array<char, sizeof(sockaddr_un::sun_path)> directory{};
  constexpr std::string_view kTemplate = "/kevo-bus-XXXXXX";
  constexpr std::string_view kName = "/bus";
  if (parent_directory.size() + kTemplate.size() + kName.size() >= directory.size()) {
    return std::nullopt;
  }
  std::memcpy(directory.data(), parent_directory.data(), parent_directory.size());
  std::memcpy(directory.data() + parent_directory.size(), kTemplate.data(), kTemplate.size());
  if (!::mkdtemp(directory.data())) return std::nullopt;

  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(directory.data());
  std::memcpy(where.sun_path, directory.data(), length);
  std::memcpy(where.sun_path + length, kName.data(), kName.size());

  std::optional<RelaySocket> result;
  UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listening.valid() &&
      ::bind(listening.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) {
    UniqueFd opened(::open(where.sun_path, O_PATH | O_CLOEXEC));
    UniqueFd descriptor(opened.valid() ? ::fcntl(opened.get(), F_DUPFD_CLOEXEC, first_descriptor)
                                       : -1);
    if (descriptor.valid() && ::listen(listening.get(), SOMAXCONN) == 0) {
      result = RelaySocket{listening.release(), descriptor.release()};
    }
    ::unlink(where.sun_path);
  }
  ::rmdir(directory.data());
  return result;
}

bool relay_bus_connections(int listening, std::string address) {
  UniqueFd owned(listening);
  try {
    auto shared = std::make_shared<const std::string>(std::move(address));
    std::thread([owned = std::move(owned), shared]() mutable noexcept {
      accept_connections(std::move(owned), std::move(shared));
    }).detach();
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace kevo::host
