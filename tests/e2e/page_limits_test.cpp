// What the remote frontend may not do in the real shell: read the shell's
// built-in pages, in any way and from any frame, or open windows of its own
// (outside links go to the user's browser; other schemes are refused).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "harness/fixture_server.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"

namespace kevo::e2e {
namespace {

constexpr int kFrontendPort = KEVO_E2E_FRONTEND_PORT;

std::string fixture(const std::string& name) {
  return std::string(KEVO_E2E_FIXTURES) + "/" + name;
}

TEST(PageLimits, RemotePagesReadNoBuiltInPageFromTheTopFrameOrAFrame) {
  FixtureServer frontend(kFrontendPort, fixture("limits"));
  Shell shell(Shell::Options{KEVO_E2E_SHELL, {}, {}, {}, {}, {}});
  ASSERT_TRUE(frontend.wait_for("flag:/:true"));
  ASSERT_TRUE(frontend.wait_for("frame-origin:http://localhost:" + std::to_string(kFrontendPort)))
      << "the frame runs on another origin";
  for (const char* where : {"top", "frame"}) {
    for (const char* how : {"sync", "async", "fetch"}) {
      const std::string attempt = std::string(where) + "-" + how + ":";
      std::string outcome;
      EXPECT_TRUE(frontend.wait_for([&](const std::string& line) {
        if (!line.starts_with(attempt)) return false;
        outcome = line;
        return true;
      })) << attempt;
      EXPECT_TRUE(outcome.starts_with(attempt + "blocked:")) << outcome;
    }
  }
}

// A default browser of the test's own: a desktop entry for http and https
// whose program writes each address it gets to a file, and the session bus
// it was given to another.
class FakeBrowser {
 public:
  explicit FakeBrowser(const std::string& home) : log_(home + "/opened"), bus_(home + "/bus") {
    const std::string applications = home + "/.local/share/applications";
    std::filesystem::create_directories(applications);
    const std::string program = home + "/fake-browser";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"${DBUS_SESSION_BUS_ADDRESS-unset}\" > '"
                           << bus_ << "'\nprintf '%s\\n' \"$1\" >> '" << log_ << "'\n";
    ::chmod(program.c_str(), 0755);
    std::ofstream(applications + "/fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" << program
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(applications + "/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
           "x-scheme-handler/https=fake-browser.desktop\n";
  }
  [[nodiscard]] std::string opened() const { return read_file(log_); }
  [[nodiscard]] std::string session_bus() const { return read_file(bus_); }

 private:
  std::string log_;
  std::string bus_;
};

void click(int x, int y) {
  Process run("/usr/bin/xdotool", Process::Options{{"mousemove", "--sync", std::to_string(x),
                                                    std::to_string(y), "click", "1"},
                                                   {},
                                                   {},
                                                   {},
                                                   {}});
  (void)run.wait_exit(10s);
}

TEST(PageLimits, NewWindowsOpenInTheBrowserForTheWebAndNeverForOtherSchemes) {
  TempDir home;
  FakeBrowser browser(home.path());
  FixtureServer frontend(kFrontendPort, fixture("limits"));
  X11 x;
  Shell shell(Shell::Options{KEVO_E2E_SHELL, {}, {}, {}, {}, home.path()});
  ASSERT_TRUE(frontend.wait_for("links-ready"));
  auto main = shell.wait_window(x, "main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(wait_until([&] { return x.active_window() == main; }));
  const Rect area = x.client_rect(*main);
  const int middle = area.y + area.height / 2;

  click(area.x + area.width / 6, middle);  // target="_blank" to http://outside.example
  EXPECT_TRUE(wait_until([&] { return !browser.opened().empty(); }, 10s))
      << shell.process().stderr_text();
  EXPECT_EQ(browser.opened(), "http://outside.example/artist?id=7\n");
  // The bus as the session gives it: only the engine's page processes lose it.
  EXPECT_EQ(browser.session_bus(), std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")) + "\n");

  // The engine itself keeps a remote page from opening file: addresses; the
  // shell's own refusal shows for javascript:.
  click(area.x + area.width / 2, middle);      // window.open("file:…")
  click(area.x + area.width * 5 / 6, middle);  // window.open("javascript:…")
  EXPECT_TRUE(wait_until(
      [&] {
        return shell.process().stderr_text().find("\"javascript:document.title=1\"; refused") !=
               std::string::npos;
      },
      10s))
      << shell.process().stderr_text();
  EXPECT_EQ(browser.opened(), "http://outside.example/artist?id=7\n")
      << "neither file: nor javascript: reached the browser";
  EXPECT_TRUE(shell.process().running());
}

}  // namespace
}  // namespace kevo::e2e
