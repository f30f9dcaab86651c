#include "black_hole.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kevo::e2e {

BlackHole::BlackHole(int port) {
  // Close-on-exec: the shell under test must not inherit the listener.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, 64) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot listen on the black-hole port");
  }
}

BlackHole::~BlackHole() {
  close();
}

void BlackHole::close() {
  if (fd_ < 0) return;
  // Reset every connection waiting in the backlog, then stop listening: the
  // client sees its request fail and a retry refused.
  fcntl(fd_, F_SETFL, O_NONBLOCK);
  for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0;) {
    linger reset{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(client);
  }
  ::close(fd_);
  fd_ = -1;
}

}  // namespace kevo::e2e
