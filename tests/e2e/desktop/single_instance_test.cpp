// One shell per user bus, with the real binary on the session's private bus: a second launch
// hands over and ends, simultaneous launches leave one shell, a killed first instance frees
// the name, and without a bus the shell simply starts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bus_client.h"
#include "fake_first_instance.h"
#include "harness/process.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"
#include "window_control.h"

namespace kevo::e2e {
namespace {

const std::string kBusName = std::string(KEVO_E2E_IDENTIFIER) + ".SingleInstance";

// The object path as the channel derives it from the name (dots to slashes).
std::string object_path() {
  std::string path = "/" + kBusName;
  for (char& c : path) {
    if (c == '.') c = '/';
  }
  return path;
}

Shell launch(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {},
             std::optional<std::string> cwd = {}) {
  return Shell(
      Shell::Options{KEVO_E2E_SHELL, std::move(args), std::move(env), {}, std::move(cwd), {}});
}

// Starts a shell and waits until its main window is shown. No front end is served: the load
// fails at once and the page-load hook shows main over the engine's error page.
struct FirstInstance {
  FirstInstance(X11& x, std::map<std::string, std::string> env = {}) : shell(launch({}, env)) {
    main = shell.wait_window(x, "main");
    shown = main && wait_until([&] { return x.is_viewable(*main); }, std::chrono::seconds(30));
  }
  Shell shell;
  std::optional<Window> main;
  bool shown = false;
};

// Follows a launch that should hand over: its status, how long it took, and whether it ever
// had a window of its own.
struct HandOver {
  std::optional<int> status;
  std::chrono::milliseconds took{};
  bool had_window = false;
};

HandOver follow(X11& x, Shell& shell) {
  HandOver result;
  const auto started = std::chrono::steady_clock::now();
  wait_until(
      [&] {
        // GTK's own hidden leader window exists from toolkit start-up; a window of the shell
        // carries its label as the role, and nothing of this process may ever be shown.
        for (const char* label : {"splash", "main", "mini-player"}) {
          if (x.find(shell.pid(), label)) result.had_window = true;
        }
        for (Window w : x.clients_of(shell.pid())) {
          if (x.is_viewable(w)) result.had_window = true;
        }
        result.status = shell.process().wait_exit(std::chrono::milliseconds(0));
        return result.status.has_value();
      },
      std::chrono::seconds(20), std::chrono::milliseconds(20));
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  return result;
}

TEST(SingleInstance, SecondLaunchWithArgumentsEndsAtOnceAndBringsMainForward) {
  X11 x;
  FirstInstance first(x);
  ASSERT_TRUE(first.shown) << first.shell.process().stderr_text();
  FocusThief thief(x);
  ASSERT_TRUE(thief.take_focus());

  Shell second = launch({"--extra", "two words", "kevo://anything"});
  const HandOver handed = follow(x, second);
  ASSERT_TRUE(handed.status) << "the second launch did not end";
  EXPECT_EQ(*handed.status, 0) << second.process().stderr_text();
  // It ends without waiting for anything: no window, no page, no time-out of the call (25 s).
  // How fast that is, against the one-second target, is measured by bench/handover.sh on an
  // optimised build; a sanitizer build on a busy machine is no place for that bound.
  EXPECT_LT(handed.took, std::chrono::seconds(5));
  EXPECT_FALSE(handed.had_window);
  EXPECT_TRUE(wait_until([&] { return x.active_window() == first.main; }))
      << "main was not brought forward";
  EXPECT_TRUE(first.shell.process().running());
}

TEST(SingleInstance, TwentyLaunchesAtTheSameMomentLeaveExactlyOneShell) {
  X11 x;
  constexpr int kLaunches = 20;
  std::vector<std::unique_ptr<Shell>> shells;
  for (int i = 0; i < kLaunches; ++i) shells.push_back(std::make_unique<Shell>(launch()));

  // Every launch but one hands over and ends with status 0.
  auto still_running = [&] {
    int running = 0;
    for (auto& shell : shells) running += shell->process().running() ? 1 : 0;
    return running;
  };
  ASSERT_TRUE(wait_until([&] { return still_running() == 1; }, std::chrono::seconds(60)))
      << still_running() << " shells still running";
  int handed_over = 0;
  Shell* survivor = nullptr;
  for (auto& shell : shells) {
    if (shell->process().running()) {
      survivor = shell.get();
      continue;
    }
    const auto status = shell->process().wait_exit(std::chrono::seconds(0));
    EXPECT_EQ(status, 0) << shell->process().stderr_text();
    ++handed_over;
  }
  EXPECT_EQ(handed_over, kLaunches - 1);
  ASSERT_TRUE(survivor);
  auto main = survivor->wait_window(x, "main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(wait_until([&] { return x.is_viewable(*main); }, std::chrono::seconds(30)));
  EXPECT_TRUE(BusClient().name_has_owner(kBusName));
}

enum class AfterChange { keep, remove };

struct Directory {
  const char* name;
  const char* folder;        // made in a fresh temporary folder
  AfterChange after_change;  // removed once the launch has changed into it
  bool expect_path;          // the first instance is told the path, or an empty text
};

void PrintTo(const Directory& directory, std::ostream* out) {
  *out << directory.name;
}

class ForwardedLaunch : public ::testing::TestWithParam<Directory> {};

TEST_P(ForwardedLaunch, CarriesTheArgumentsAndTheWorkingDirectory) {
  const Directory& row = GetParam();
  FakeFirstInstance first(kBusName, object_path());
  TempDir base;
  const std::string directory = base.path() + "/" + row.folder;
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);

  // The launch changes into the directory, which may then go away under it, and runs the
  // shell in place.
  const std::string script = base.path() + "/launch.sh";
  {
    std::FILE* out = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(out);
    std::fprintf(out, "#!/bin/sh\ncd \"$1\" || exit 90\nshift\n%s\nexec \"$@\"\n",
                 row.after_change == AfterChange::remove ? "rmdir \"$PWD\" || exit 91" : ":");
    std::fclose(out);
  }
  Process second("/bin/sh", Process::Options{{script, directory, KEVO_E2E_SHELL, "--one", "a b"},
                                             {{"ASAN_OPTIONS", "detect_leaks=0"}},
                                             {},
                                             {},
                                             {}});
  ASSERT_TRUE(first.wait_for_call()) << second.stderr_text();
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(20)), 0) << second.stderr_text();
  ASSERT_EQ(first.calls().size(), 1u);
  EXPECT_EQ(first.calls()[0].argv, (std::vector<std::string>{KEVO_E2E_SHELL, "--one", "a b"}));
  EXPECT_EQ(first.calls()[0].cwd, row.expect_path ? directory : "");
}

INSTANTIATE_TEST_SUITE_P(Directories, ForwardedLaunch,
                         ::testing::Values(Directory{"plain", "Музыка", AfterChange::keep, true},
                                           Directory{"deleted", "gone", AfterChange::remove, false},
                                           Directory{"not_utf8", "bad\xff\xfe", AfterChange::keep,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstance, AfterTheFirstInstanceIsKilledTheNextLaunchBecomesTheFirst) {
  X11 x;
  auto killed = std::make_unique<FirstInstance>(x);
  ASSERT_TRUE(killed->shown);
  killed->shell.process().signal(SIGKILL);
  ASSERT_TRUE(killed->shell.process().wait_exit(std::chrono::seconds(10)));

  FirstInstance next(x);
  EXPECT_TRUE(next.shown) << next.shell.process().stderr_text();
  EXPECT_TRUE(next.shell.process().running());
  // It holds the name now: a further launch hands over to it.
  Shell third = launch();
  EXPECT_EQ(follow(x, third).status, 0);
  EXPECT_TRUE(next.shell.process().running());
}

// Holds the session's bus daemon stopped: it neither answers nor drops anyone.
class StoppedBus {
 public:
  StoppedBus() {
    const char* pid = std::getenv("DBUS_SESSION_BUS_PID");
    if (pid != nullptr) pid_ = static_cast<pid_t>(std::stol(pid));
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  ~StoppedBus() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }
  StoppedBus(const StoppedBus&) = delete;
  StoppedBus& operator=(const StoppedBus&) = delete;
  [[nodiscard]] bool stopped() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

// The name is released at exit without waiting for the bus's answer; a bus that does not answer
// used to hold the exit for the library's 25-second default.
TEST(SingleInstance, AnExitWhileTheBusDoesNotAnswerStillEndsAtOnce) {
  X11 x;
  FirstInstance first(x);
  ASSERT_TRUE(first.shown);
  std::optional<int> status;
  {
    StoppedBus bus;
    ASSERT_TRUE(bus.stopped()) << "the session names no bus daemon";
    first.shell.process().signal(SIGTERM);
    status = first.shell.process().wait_exit(std::chrono::seconds(3));
  }
  ASSERT_TRUE(status) << "still running 3 s after the quit";
  EXPECT_EQ(*status, 0) << first.shell.process().stderr_text();
  // The name is free for the next start.
  EXPECT_TRUE(wait_until([] { return !BusClient().name_has_owner(kBusName); }));
}

TEST(SingleInstance, WithoutAReachableBusTheShellStartsAndALaterOneTakesTheName) {
  X11 x;
  FirstInstance alone(x, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kevo-bus"}});
  EXPECT_TRUE(alone.shown) << alone.shell.process().stderr_text();
  EXPECT_FALSE(BusClient().name_has_owner(kBusName));

  // A launch that reaches the bus does not find the first one and starts in full.
  FirstInstance with_bus(x);
  EXPECT_TRUE(with_bus.shown);
  EXPECT_TRUE(BusClient().name_has_owner(kBusName));
  EXPECT_TRUE(alone.shell.process().running());
  EXPECT_TRUE(with_bus.shell.process().running());
}

TEST(SingleInstance, ACallWithAWrongBodyGetsAnErrorReplyAndTheShellCarriesOn) {
  X11 x;
  FirstInstance first(x);
  ASSERT_TRUE(first.shown) << first.shell.process().stderr_text();
  FocusThief thief(x);
  ASSERT_TRUE(thief.take_focus());

  // As anyone could send it from a terminal (gdbus would refuse to, knowing the signature).
  Process wrong(
      "/usr/bin/dbus-send",
      Process::Options{{"--session", "--print-reply", "--dest=" + kBusName, object_path(),
                        "org.SingleInstance.DBus.ExecuteCallback", "string:only a string"},
                       {},
                       {},
                       {},
                       {}});
  const auto status = wrong.wait_exit(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(wrong.stderr_text().find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos)
      << wrong.stderr_text() << wrong.stdout_text();
  EXPECT_TRUE(first.shell.process().running());

  // The channel still works: a proper call brings main forward.
  const auto answer = BusClient().execute_callback(kBusName, object_path(), {"gdbus"}, "/");
  EXPECT_EQ(answer.reply_type, "()") << answer.error_name;
  EXPECT_TRUE(wait_until([&] { return x.active_window() == first.main; }));
}

}  // namespace
}  // namespace kevo::e2e
