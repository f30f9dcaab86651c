#include "host/session_bus_address.h"

#include <gtest/gtest.h>

#include <ostream>

#include "host/launch_info.h"

namespace kevo::host {
namespace {

struct Case {
  const char* name;
  const char* address;
  std::optional<std::string> scoped;
  std::optional<std::string> directory;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ScopedBusAddress : public ::testing::TestWithParam<Case> {};

TEST_P(ScopedBusAddress, LeadsThroughTheDescriptorOrIsLeftAlone) {
  const auto& c = GetParam();
  EXPECT_EQ(process_scoped_bus_address(c.address, 901), c.scoped);
  EXPECT_EQ(bus_socket_directory(c.address), c.directory);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ScopedBusAddress,
    ::testing::Values(Case{"systemd", "unix:path=/run/user/1000/bus",
                           "unix:path=/proc/self/fd/901/bus", "/run/user/1000"},
                      Case{"with_guid", "unix:path=/tmp/dbus-AbC,guid=42",
                           "unix:path=/proc/self/fd/901/dbus-AbC,guid=42", "/tmp"},
                      Case{"escaped_directory", "unix:path=/tmp/a%20b/bus",
                           "unix:path=/proc/self/fd/901/bus", "/tmp/a b"},
                      Case{"at_the_root", "unix:path=/bus", "unix:path=/proc/self/fd/901/bus", "/"},
                      Case{"abstract", "unix:abstract=/tmp/dbus-x", std::nullopt, std::nullopt},
                      Case{"tcp", "tcp:host=localhost,port=1", std::nullopt, std::nullopt},
                      Case{"several", "unix:path=/a/b;unix:path=/c/d", std::nullopt, std::nullopt},
                      Case{"relative", "unix:path=bus", std::nullopt, std::nullopt},
                      Case{"directory_only", "unix:path=/run/", std::nullopt, std::nullopt},
                      Case{"empty", "", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScopedBusAddress, NeedsADescriptor) {
  EXPECT_EQ(process_scoped_bus_address("unix:path=/run/bus", -1), std::nullopt);
}

TEST(ChildEnvironment, CarriesTheRealBusAddressInsteadOfOurs) {
  const char* environment[] = {
      "HOME=/h", "DBUS_SESSION_BUS_ADDRESS=unix:path=/proc/self/fd/901/bus", "X=1", nullptr};
  EXPECT_EQ(child_environment(environment, "unix:path=/run/user/1/bus"),
            (std::vector<std::string>{"HOME=/h", "X=1",
                                      "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus"}));
  EXPECT_EQ(child_environment(environment, std::nullopt),
            (std::vector<std::string>{"HOME=/h", "X=1"}))
      << "started without the variable, the child finds the bus as we did";
}

}  // namespace
}  // namespace kevo::host
