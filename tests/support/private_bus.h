#pragma once

#include <gio/gio.h>

#include <string>

namespace kevo::test {

// A new bus connection of the caller's to `address` (unreferenced by the caller); null with a
// test failure when there is none.
[[nodiscard]] GDBusConnection* connect_as_client(const std::string& address);

// A dbus-daemon of a test's own, listening where the test says, and ended
// with the object. Buses on tcp take clients that cannot prove who they are
// (ANONYMOUS), as such buses are set up; unix ones ask for credentials. The
// services it starts have a runtime directory of their own.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& listen);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The address clients use, as the daemon printed it; empty when it did not start.
  [[nodiscard]] const std::string& address() const { return address_; }
  // A new connection of the caller's to the bus, as `connect_as_client`.
  [[nodiscard]] GDBusConnection* connect() const { return connect_as_client(address_); }

 private:
  std::string directory_;
  GSubprocess* process_ = nullptr;
  std::string address_;
};

}  // namespace kevo::test
