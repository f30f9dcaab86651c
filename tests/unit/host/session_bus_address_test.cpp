/*
 * Checks how a D-Bus address is classed and rewritten so that it leads through directory
 * descriptors of this process. The table test runs each address through bus_scope,
 * bus_socket_directories and process_scoped_bus_address, whose answers must agree: the directories
 * come out in entry order, and the descriptors go back in the same order. Further tests cover
 * mismatched descriptors, the runtime directory's address form and the environment given to child
 * processes.
 */
#include "host/session_bus_address.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <vector>

#include "host/launch_info.h"

namespace kevo::host {
namespace {

using Directories = std::optional<std::vector<std::string>>;

struct Case {
  const char* name;
  const char* address;
  // Descriptors when each entry is a socket path that can be split into directory and file name.
  // One usable entry of another kind turns the whole address to Relay, and an autolaunch entry
  // turns it to None even after a tcp one.
  BusScope scope;
  // Rewritten with the descriptors 901, 902, ... for its entries in order.
  std::optional<std::string> scoped;
  // One unescaped directory for each non-empty entry, or nothing when the scope is not
  // Descriptors.
  Directories directories;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ScopedBusAddress : public ::testing::TestWithParam<Case> {};

TEST_P(ScopedBusAddress, LeadsThroughDescriptorsOrTheRelayOrIsLeftAlone) {
  const auto& c = GetParam();
  EXPECT_EQ(bus_scope(c.address), c.scope);
  EXPECT_EQ(bus_socket_directories(c.address), c.directories);
  // Plain numbers that the test never opens: the rewrite is expected to work on text alone.
  const std::vector<int> fds{901, 902, 903};
  // A rewritable address gets exactly one descriptor per directory: "several_paths" has two, so it
  // is given 901 and 902. The others get one, so that their refusal comes from the address and not
  // from an empty list.
  const auto count = c.directories ? c.directories->size() : 1;
  EXPECT_EQ(process_scoped_bus_address(c.address, std::span(fds).first(count)), c.scoped);
}

// The path is split at its last slash. In "escaped_directory", "/tmp/a%20b/bus" gives the
// directory "/tmp/a b", and descriptor 901 takes its place before "/bus". Options such as guid
// stay behind the file name, and empty entries are dropped from the result.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ScopedBusAddress,
    ::testing::Values(
        Case{"systemd", "unix:path=/run/user/1000/bus", BusScope::Descriptors,
             "unix:path=/proc/self/fd/901/bus", Directories{{"/run/user/1000"}}},
        Case{"with_guid", "unix:path=/tmp/dbus-AbC,guid=42", BusScope::Descriptors,
             "unix:path=/proc/self/fd/901/dbus-AbC,guid=42", Directories{{"/tmp"}}},
        Case{"escaped_directory", "unix:path=/tmp/a%20b/bus", BusScope::Descriptors,
             "unix:path=/proc/self/fd/901/bus", Directories{{"/tmp/a b"}}},
        Case{"at_the_root", "unix:path=/bus", BusScope::Descriptors,
             "unix:path=/proc/self/fd/901/bus", Directories{{"/"}}},
        Case{"several_paths", "unix:path=/a/b;unix:path=/c/d,guid=7", BusScope::Descriptors,
             "unix:path=/proc/self/fd/901/b;unix:path=/proc/self/fd/902/d,guid=7",
             Directories{{"/a", "/c"}}},
        Case{"empty_entries_between", ";unix:path=/a/b;;unix:path=/c/d;", BusScope::Descriptors,
             "unix:path=/proc/self/fd/901/b;unix:path=/proc/self/fd/902/d",
             Directories{{"/a", "/c"}}},
        Case{"abstract", "unix:abstract=/tmp/dbus-x,guid=1", BusScope::Relay, std::nullopt,
             std::nullopt},
        Case{"tcp", "tcp:host=localhost,port=1", BusScope::Relay, std::nullopt, std::nullopt},
        Case{"nonce_tcp", "nonce-tcp:host=127.0.0.1,port=2,noncefile=/tmp/n", BusScope::Relay,
             std::nullopt, std::nullopt},
        Case{"path_then_abstract", "unix:path=/a/b;unix:abstract=c", BusScope::Relay, std::nullopt,
             std::nullopt},
        Case{"relative", "unix:path=bus", BusScope::Relay, std::nullopt, std::nullopt},
        Case{"directory_only", "unix:path=/run/", BusScope::Relay, std::nullopt, std::nullopt},
        // Forms that only a listening bus or another client library takes.
        Case{"listening_only", "unix:tmpdir=/tmp", BusScope::None, std::nullopt, std::nullopt},
        Case{"autolaunch", "autolaunch:", BusScope::None, std::nullopt, std::nullopt},
        Case{"tcp_then_autolaunch", "tcp:host=h,port=1;autolaunch:", BusScope::None, std::nullopt,
             std::nullopt},
        Case{"no_transport", "path=/run/bus", BusScope::None, std::nullopt, std::nullopt},
        Case{"bad_escape", "unix:path=/tmp/a%2/bus", BusScope::Relay, std::nullopt, std::nullopt},
        Case{"empty", "", BusScope::None, std::nullopt, std::nullopt},
        Case{"only_separators", ";;", BusScope::None, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The count must match exactly: two entries are refused with one descriptor and also with three,
// and a negative descriptor is refused even when the count fits.
TEST(ScopedBusAddress, NeedsADescriptorForEveryEntry) {
  const std::vector<int> one{901}, negative{-1}, three{901, 902, 903};
  EXPECT_EQ(process_scoped_bus_address("unix:path=/run/bus", negative), std::nullopt);
  EXPECT_EQ(process_scoped_bus_address("unix:path=/a/b;unix:path=/c/d", one), std::nullopt);
  EXPECT_EQ(process_scoped_bus_address("unix:path=/a/b;unix:path=/c/d", three), std::nullopt);
}

TEST(RuntimeDirectoryBus, TheDescriptorIsReadBackOnlyFromItsOwnForm) {
  EXPECT_EQ(runtime_directory_bus_address(905), "unix:path=/proc/self/fd/905/bus");
  EXPECT_EQ(runtime_directory_bus_descriptor(runtime_directory_bus_address(905)), 905);
  // Near misses of the form: an added option, no digits, a stray letter, no socket name, another
  // directory, a negative number, and a number too large for an int.
  for (const char* other :
       {"unix:path=/proc/self/fd/905/bus,guid=1", "unix:path=/proc/self/fd//bus",
        "unix:path=/proc/self/fd/9x/bus", "unix:path=/proc/self/fd/905", "unix:path=/run/bus",
        "unix:path=/proc/self/fd/-3/bus", "unix:path=/proc/self/fd/99999999999999/bus"}) {
    EXPECT_EQ(runtime_directory_bus_descriptor(other), std::nullopt) << other;
  }
}

// The inherited address names a descriptor of this process, so it must not reach a child. The old
// entry is removed and the real one is appended, which is why it comes after X=1 in the expected
// list.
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
