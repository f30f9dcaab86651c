// A second launch is handed over by the single-instance check before the toolkit opens the
// display: it maps no window of any kind, not even the web engine's probe window, and never
// builds the engine, because it never connects to the display at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "desktop/instance_name.h"
#include "fake_first_instance.h"
#include "harness/process.h"
#include "harness/wait.h"

namespace kevo::e2e {
namespace {

const std::string kBusName = desktop::single_instance_bus_name(KEVO_E2E_IDENTIFIER);

// An X display that only listens: the socket a client connects to first for display :N (the
// abstract one, private to this session's network namespace). Whatever connects is counted.
class ListeningDisplay {
 public:
  ListeningDisplay() {
    for (int number = 170; number < 200 && fd_ < 0; ++number) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0) {
        fd_ = fd;
        name_ = ":" + std::to_string(number);
      } else {
        ::close(fd);
      }
    }
  }
  ~ListeningDisplay() {
    if (fd_ >= 0) ::close(fd_);
  }
  ListeningDisplay(const ListeningDisplay&) = delete;
  ListeningDisplay& operator=(const ListeningDisplay&) = delete;

  [[nodiscard]] bool listening() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& name() const { return name_; }
  // Takes every pending connection; a client that connected waits for a setup reply that never
  // comes, so it cannot have gone on to map anything.
  [[nodiscard]] int connections() {
    for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::close(client);
      ++connections_;
    }
    return connections_;
  }

 private:
  int fd_ = -1;
  std::string name_;
  int connections_ = 0;
};

enum class Display { Unset, Listening };

struct Row {
  const char* name;
  Display display;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class SecondLaunch : public ::testing::TestWithParam<Row> {};

TEST_P(SecondLaunch, HandsOverWithoutEverConnectingToTheDisplay) {
  FakeFirstInstance first(kBusName, desktop::single_instance_object_path(kBusName));
  ListeningDisplay display;
  ASSERT_TRUE(display.listening());

  Process::Options options{{"--second"}, {{"ASAN_OPTIONS", "detect_leaks=0"}}, {}, {}, {}};
  if (GetParam().display == Display::Listening) {
    options.env["DISPLAY"] = display.name();
  } else {
    options.unset_env.push_back("DISPLAY");
  }
  options.unset_env.push_back("WAYLAND_DISPLAY");
  Process second(KEVO_E2E_SHELL, std::move(options));

  ASSERT_TRUE(first.wait_for_call()) << second.stderr_text();
  std::optional<int> status;
  ASSERT_TRUE(wait_until(
      [&] {
        status = second.wait_exit(std::chrono::milliseconds(0));
        return status.has_value() || display.connections() > 0;
      },
      std::chrono::seconds(20)))
      << "the second launch neither ended nor connected";
  EXPECT_EQ(display.connections(), 0) << "the second launch opened the display";
  EXPECT_EQ(status, 0) << second.stderr_text();
  ASSERT_EQ(first.calls().size(), 1u);
  EXPECT_EQ(first.calls()[0].argv, (std::vector<std::string>{KEVO_E2E_SHELL, "--second"}));
}

INSTANTIATE_TEST_SUITE_P(Displays, SecondLaunch,
                         ::testing::Values(Row{"listening_display", Display::Listening},
                                           Row{"no_display", Display::Unset}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::e2e
