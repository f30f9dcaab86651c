// The update flow on the real shell: a local HTTPS update host serving a
// manifest and a release signed with the build's test key, the shell started
// from a test image (a script that starts the e2e build) named by APPIMAGE,
// and the message dialogs read through the accessibility bus and answered
// with real key presses. The interactive check is started from the tray
// menu, activated as a desktop panel activates it.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog_reader.h"
#include "harness/fixture_server.h"
#include "harness/process.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"
#include "https_server.h"
#include "test_ca.h"
#include "tray_watcher/status_notifier_watcher.h"

namespace kevo::e2e {
namespace {

constexpr int kFrontendPort = KEVO_E2E_FRONTEND_PORT;
constexpr std::uint16_t kUpdatePort = KEVO_E2E_UPDATE_PORT;
const std::string kManifestPath = "/kevo-stream/downloads/desktop/windows/latest.json";
const std::string kReleasePath = "/releases/KevoMusic-1.56.0.AppImage";
const std::vector<std::string> kArguments = {"--kevo-e2e", "два слова"};

void write_file(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ::chmod(path.c_str(), mode);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string base64_of(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string result(text);
  g_free(text);
  return result;
}

// The base64 of the signature file that `minisign -S` makes for `file` with
// the key pair the e2e shell was built with, its trusted comment naming
// `version` as releases are signed.
std::string sign_with_build_key(const std::string& file, const std::string& version) {
  Process minisign("/usr/bin/minisign",
                   Process::Options{{"-S", "-s", std::string(KEVO_E2E_KEYS) + "/release.key", "-m",
                                     file, "-x", file + ".minisig", "-t",
                                     "timestamp:1767000000\tfile:KevoMusic.AppImage\thashed\t"
                                     "version:" +
                                         version},
                                    {},
                                    {},
                                    {},
                                    {}});
  const auto status = minisign.wait_exit(std::chrono::seconds(30));
  if (status != 0) throw std::runtime_error("minisign -S failed: " + minisign.stderr_text());
  return base64_of(read_file(file + ".minisig"));
}

// A release the updater takes for an application image that, started,
// runs `script` (see script_image_runtime.cpp).
std::string script_image(const std::string& script) {
  std::string image = read_file(KEVO_E2E_SCRIPT_RUNTIME);
  image.replace(8, 3, std::string("AI\x02", 3));
  return image + "hsqs" + script;
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '\0') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

// key=value lines; repeated keys are joined with '|'.
std::map<std::string, std::string> read_record(const std::string& path) {
  std::map<std::string, std::string> record;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto& value = record[line.substr(0, eq)];
    value += (value.empty() ? "" : "|") + line.substr(eq + 1);
  }
  return record;
}

void xdotool(const std::vector<std::string>& args) {
  Process run("/usr/bin/xdotool", Process::Options{args, {}, {}, {}, {}});
  (void)run.wait_exit(std::chrono::seconds(10));
}

struct OpenDialog {
  Window window = 0;
  std::string title;
  DialogContent content;
};

class UpdateFlow : public testing::Test {
 protected:
  UpdateFlow() {
    // The old image: what a user has installed, here a script that starts
    // the e2e build with the arguments it was given.
    write_file(image(), "#!/bin/sh\nexec '" + std::string(KEVO_E2E_SHELL) + "' \"$@\"\n", 0755);
    old_image_ = read_file(image());
  }

  std::string image() const { return work_.path() + "/KevoMusic.AppImage"; }
  std::string home() const { return work_.path() + "/home"; }
  std::string restart_record() const { return work_.path() + "/restarted"; }

  // The release 1.56.0: an image whose script records how it was started
  // (and what the exit steps of the old process left behind), then waits to
  // be ended.
  std::string new_release() const {
    const std::string state = home() + "/.config/" KEVO_E2E_IDENTIFIER "/.window-state.json";
    return script_image(
        "out='" + restart_record() +
        "'\n"
        "{\n"
        "  echo \"pid=$$\"\n"
        "  echo \"zero=$0\"\n"
        "  for a in \"$@\"; do echo \"arg=$a\"; done\n"
        "  echo \"ssl_cert_file=${SSL_CERT_FILE-unset}\"\n"
        "  echo \"ssl_cert_dir=${SSL_CERT_DIR-unset}\"\n"
        "  echo \"session_bus=${DBUS_SESSION_BUS_ADDRESS-unset}\"\n"
        "  if [ -f '" +
        state +
        "' ]; then echo window_state=saved; else echo window_state=missing; fi\n"
        "  echo \"bus_name=$(gdbus call --session --dest org.freedesktop.DBus"
        " --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner"
        " " KEVO_E2E_IDENTIFIER
        ".SingleInstance)\"\n"
        "} > \"$out.part\" && mv \"$out.part\" \"$out\"\n"
        "sleep 60\n");
  }

  // The manifest names `version`; the release served at its URL is `served`,
  // the signature covers `signed_content`. No `served`: the URL answers 404.
  void publish(const std::string& version, const std::optional<std::string>& served,
               const std::string& signed_content) {
    const std::string signed_file = work_.path() + "/signed-release";
    write_file(signed_file, signed_content, 0644);
    const std::string signature = sign_with_build_key(signed_file, version);
    if (served) host_.route(kReleasePath, test::Response(200, *served));
    host_.route(
        kManifestPath,
        test::Response(200,
                       R"({"version": "v)" + version +
                           R"(", "notes": "Новое", "pub_date": "2026-01-10T12:00:00Z",)"
                           R"( "platforms": {"linux-x86_64-appimage": {"url": ")" +
                           host_.url(kReleasePath) + R"(", "signature": ")" + signature + R"("}}})",
                       {{"Content-Type", "application/json"}}));
  }

  void publish_manifest(test::Response response) {
    host_.route(kManifestPath, std::move(response));
  }

  std::string temp_dir() const { return work_.path() + "/tmp"; }

  void start_shell() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(temp_dir());
    shell_ = std::make_unique<Shell>(Shell::Options{
        .binary = image(),
        .args = kArguments,
        .env = {{"APPIMAGE", image()},
                // Where the update's working directory goes: this case's own.
                {"TMPDIR", temp_dir()},
                {"SSL_CERT_FILE", ca_.certificate().string()},
                // The dialogs are read the way a screen reader reads them.
                {"NO_AT_BRIDGE", "0"}},
        .unset_env = {"SSL_CERT_DIR", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                      "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"},
        .cwd = work_.path(),
        .home = home()});
  }

  std::optional<Window> dialog_window() {
    auto found = x_.find(shell_->pid(), "message-dialog");
    if (found && x_.is_viewable(*found)) return found;
    return std::nullopt;
  }

  // The one message dialog the shell shows, once it is on screen and readable.
  std::optional<OpenDialog> wait_dialog(
      std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
    OpenDialog dialog;
    const bool shown = wait_until(
        [&] {
          auto window = dialog_window();
          if (!window) {
            const auto main = x_.find(shell_->pid(), "main");
            seen_ = "no dialog window on screen; manifest requested " +
                    std::to_string(host_.count(kManifestPath)) + " times; main " +
                    (main && x_.is_viewable(*main) ? "shown" : "not shown") + "; " +
                    std::to_string(frontend_.reports().size()) + " page reports; " +
                    std::to_string(x_.clients_of(shell_->pid()).size()) + " client windows";
            return false;
          }
          auto open = a11y_.open_dialogs(shell_->pid());
          seen_ = "a dialog window; " + std::to_string(open.size()) + " readable dialogs";
          if (open.size() != 1 || open[0].texts.empty() || open[0].buttons.empty()) return false;
          dialog = OpenDialog{*window, x_.title(*window), open[0]};
          return true;
        },
        timeout, std::chrono::milliseconds(100));
    if (!shown) return std::nullopt;
    return dialog;
  }

  // Presses `keys` in the dialog, as its user would, and waits until that
  // dialog is gone (another one may follow at once).
  testing::AssertionResult answer(const OpenDialog& dialog, const std::string& keys) {
    // The main window comes forward after its page load; the keys go to the dialog.
    xdotool({"windowactivate", "--sync", std::to_string(dialog.window)});
    if (!wait_until([&] { return x_.active_window() == dialog.window; })) {
      return testing::AssertionFailure() << "the dialog did not become the active window";
    }
    xdotool({"key", keys});
    const bool gone = wait_until(
        [&] {
          const auto open = x_.clients_of(shell_->pid());
          return std::find(open.begin(), open.end(), dialog.window) == open.end();
        },
        std::chrono::seconds(10));
    if (!gone) return testing::AssertionFailure() << "the dialog stayed open after " << keys;
    return testing::AssertionSuccess();
  }

  // No dialog comes up within a time in which the flow would long have shown one.
  bool stays_without_dialog() {
    return !wait_until([&] { return dialog_window().has_value(); }, std::chrono::seconds(3));
  }

  testing::AssertionResult manifest_requested() {
    if (wait_until([&] { return host_.count(kManifestPath) > 0; }, std::chrono::seconds(40))) {
      return testing::AssertionSuccess();
    }
    const auto main = x_.find(shell_->pid(), "main");
    return testing::AssertionFailure() << "no check within 40 s; main "
                                       << (main && x_.is_viewable(*main) ? "shown" : "not shown")
                                       << "; " << frontend_.reports().size() << " page reports";
  }

  TempDir work_;
  test::TestCa ca_;
  test::HttpsServer host_{ca_.issue(), kUpdatePort};
  FixtureServer frontend_{kFrontendPort, std::string(KEVO_E2E_FIXTURES) + "/basic"};
  AccessibilityBus a11y_;
  X11 x_;
  std::string old_image_;
  std::unique_ptr<StatusNotifierWatcher> panel_;  // before the shell, when a case uses the tray
  std::unique_ptr<Shell> shell_;
  std::string seen_;  // what the last wait for a dialog saw
};

const std::string kOffer = "Доступна новая версия 1.56.0. Установить и перезапустить KevoMusic?";

TEST_F(UpdateFlow, SilentCheckAfterThePageLoadOffersTheReleaseAndNoEndsTheRun) {
  publish("1.56.0", new_release(), new_release());
  start_shell();
  auto offer = wait_dialog();
  ASSERT_TRUE(offer) << seen_ << "\n" << shell_->process().stderr_text();
  EXPECT_EQ(offer->title, "Обновление KevoMusic");
  EXPECT_EQ(offer->content.kind, "Information");
  EXPECT_EQ(offer->content.texts, std::vector<std::string>{kOffer});
  EXPECT_EQ(offer->content.buttons, (std::vector<std::string>{"No", "Yes"}));
  if (const char* dir = std::getenv("KEVO_E2E_SCREENSHOTS")) {
    (void)x_.screenshot(std::string(dir) + "/update-offer.png", x_.client_rect(offer->window));
  }

  ASSERT_TRUE(answer(*offer, "alt+n"));
  EXPECT_TRUE(stays_without_dialog());
  EXPECT_EQ(host_.count(kReleasePath), 0u) << "nothing is downloaded after No";
  EXPECT_EQ(read_file(image()), old_image_);
  EXPECT_TRUE(shell_->process().running());
}

TEST_F(UpdateFlow, YesInstallsAndRestartsFromTheSamePathWithTheSameArguments) {
  publish("1.56.0", new_release(), new_release());
  start_shell();
  const pid_t old_pid = shell_->pid();
  auto offer = wait_dialog();
  ASSERT_TRUE(offer) << seen_ << "\n" << shell_->process().stderr_text();
  ASSERT_EQ(offer->content.texts, std::vector<std::string>{kOffer});
  ASSERT_TRUE(answer(*offer, "alt+y"));

  EXPECT_EQ(shell_->process().wait_exit(std::chrono::seconds(30)), 0)
      << "the old process ends with status 0\n"
      << shell_->process().stderr_text();
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(restart_record()); },
                         std::chrono::seconds(30)))
      << "the new image was started";
  EXPECT_EQ(read_file(image()), new_release()) << "the image path holds the release";
  EXPECT_EQ(mode_of(image()), 0755u) << "with the old image's mode bits";

  auto record = read_record(restart_record());
  const pid_t new_pid = std::stoi(record["pid"]);
  EXPECT_NE(new_pid, old_pid);
  EXPECT_EQ(record["arg"], "--kevo-e2e|два слова");
  EXPECT_EQ(record["zero"], image()) << "started from the same path";
  const auto command_line = split_nul(read_file("/proc/" + std::to_string(new_pid) + "/cmdline"));
  ASSERT_GE(command_line.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(command_line.begin() + 3, command_line.end()),
            (std::vector<std::string>{image(), kArguments[0], kArguments[1]}))
      << "started from the same path with the same arguments";
  // The current environment, with what the check added to it.
  EXPECT_EQ(record["ssl_cert_file"], ca_.certificate().string());
  EXPECT_EQ(record["ssl_cert_dir"], "/etc/ssl/certs");
  // The bus as the session gives it, not the address only the shell can follow.
  EXPECT_EQ(record["session_bus"], std::getenv("DBUS_SESSION_BUS_ADDRESS"));
  // The exit steps ran before the new process started.
  EXPECT_EQ(record["window_state"], "saved");
  EXPECT_EQ(record["bus_name"], "(false,)");
  ::kill(new_pid, SIGKILL);
}

struct FailureCase {
  std::string name;
  std::optional<std::string> served;  // no release: its URL answers 404
  std::string signed_content;
  std::string notice;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class InstallFailure : public UpdateFlow, public testing::WithParamInterface<FailureCase> {};

TEST_P(InstallFailure, IsShownAfterASilentCheckAndLeavesTheImageAndTheShellAsTheyWere) {
  const FailureCase& c = GetParam();
  publish("1.56.0", c.served, c.signed_content);
  start_shell();
  auto offer = wait_dialog();
  ASSERT_TRUE(offer) << seen_ << "\n" << shell_->process().stderr_text();
  ASSERT_EQ(offer->content.texts, std::vector<std::string>{kOffer});
  ASSERT_TRUE(answer(*offer, "alt+y"));

  auto notice = wait_dialog();
  ASSERT_TRUE(notice) << seen_ << "\n" << shell_->process().stderr_text();
  EXPECT_EQ(notice->title, "KevoMusic");
  EXPECT_EQ(notice->content.kind, "Error");
  EXPECT_EQ(notice->content.texts, std::vector<std::string>{c.notice});
  EXPECT_EQ(notice->content.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(read_file(image()), old_image_) << "the image is untouched";
  EXPECT_EQ(mode_of(image()), 0755u);

  ASSERT_TRUE(answer(*notice, "Return"));
  EXPECT_TRUE(stays_without_dialog());
  EXPECT_TRUE(shell_->process().running()) << "the shell runs on in its version";
  EXPECT_FALSE(std::filesystem::exists(restart_record()));
}

INSTANTIATE_TEST_SUITE_P(
    UpdateFlow, InstallFailure,
    testing::Values(
        FailureCase{"MissingRelease", std::nullopt, "anything",
                    "Не удалось установить обновление: `Download request failed with status: 404 "
                    "Not Found`"},
        FailureCase{"BadSignature", "#!/bin/sh\necho not what was signed\n",
                    "#!/bin/sh\necho signed\n",
                    "Не удалось установить обновление: The signature verification failed"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(UpdateFlow, ManifestOfTheRunningVersionShowsNothingAfterThePageLoad) {
  publish(KEVO_E2E_VERSION, new_release(), new_release());
  start_shell();
  ASSERT_TRUE(manifest_requested()) << "the silent check ran";
  EXPECT_TRUE(stays_without_dialog());
  EXPECT_EQ(host_.count(kReleasePath), 0u);
  EXPECT_TRUE(shell_->process().running());
}

struct TrayCheckCase {
  std::string name;
  test::Response manifest;
  std::string kind;
  std::string text;

  friend void PrintTo(const TrayCheckCase& c, std::ostream* os) { *os << c.name; }
};

class TrayCheck : public UpdateFlow, public testing::WithParamInterface<TrayCheckCase> {};

TEST_P(TrayCheck, ReportsWhatTheSilentCheckKeptQuietAbout) {
  const TrayCheckCase& c = GetParam();
  publish_manifest(c.manifest);
  panel_ = std::make_unique<StatusNotifierWatcher>(TrayHost::Registered);
  start_shell();
  ASSERT_TRUE(panel_->wait_for_item()) << shell_->process().stderr_text();
  ASSERT_TRUE(manifest_requested()) << "the silent check after the page load ran";
  EXPECT_TRUE(stays_without_dialog()) << "and showed nothing";

  ASSERT_TRUE(wait_until([&] { return panel_->entry("Проверить обновления").has_value(); }));
  ASSERT_TRUE(panel_->click("Проверить обновления"));
  auto notice = wait_dialog();
  ASSERT_TRUE(notice) << seen_ << "\n" << shell_->process().stderr_text();
  EXPECT_EQ(notice->title, "KevoMusic");
  EXPECT_EQ(notice->content.kind, c.kind);
  EXPECT_EQ(notice->content.texts, std::vector<std::string>{c.text});
  EXPECT_EQ(notice->content.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(host_.count(kManifestPath), 2u) << "a fresh check for the tray";
  ASSERT_TRUE(answer(*notice, "Return"));
  EXPECT_TRUE(stays_without_dialog());
  EXPECT_TRUE(shell_->process().running());
}

INSTANTIATE_TEST_SUITE_P(
    UpdateFlow, TrayCheck,
    testing::Values(
        TrayCheckCase{"SameVersion",
                      test::Response(200, R"({"version": ")" KEVO_E2E_VERSION
                                          R"(", "url": "https://127.0.0.1/r", "signature": "s"})"),
                      "Information", "У вас последняя версия KevoMusic."},
        TrayCheckCase{"ManifestThatIsNoJson", test::Response(200, "<html>maintenance</html>"),
                      "Error",
                      "Не удалось проверить обновления: error decoding response body for url "
                      "(https://127.0.0.1:" +
                          std::to_string(kUpdatePort) + kManifestPath + ")"}),
    [](const testing::TestParamInfo<TrayCheckCase>& info) { return info.param.name; });

// A release served slowly enough to watch: the script image, then `pieces`
// pieces of 'x' every 250 ms, which the script image never runs. Returns the
// release's bytes, whose signature the manifest carries.
std::string publish_slowly(test::HttpsServer& host, const std::string& release_start,
                           std::size_t pieces) {
  constexpr std::size_t kPiece = 128 * 1024;
  host.stream(
      kReleasePath,
      test::StreamedAnswer("HTTP/1.1 200 OK\r\nContent-Length: " +
                               std::to_string(release_start.size() + pieces * kPiece) + "\r\n\r\n",
                           kPiece, std::chrono::milliseconds(250), pieces * kPiece, release_start));
  return release_start + std::string(pieces * kPiece, 'x');
}

class ProgressWindow : public UpdateFlow {
 protected:
  // Publishes 1.56.0 served slowly; returns the bytes of the release.
  std::string publish_slow_release(std::size_t pieces) {
    // The NUL ends the script; the padding that follows is not run.
    const std::string whole = publish_slowly(host_, new_release() + std::string(1, '\0'), pieces);
    publish("1.56.0", std::nullopt, whole);
    return whole;
  }

  // No working directory of an installation is left in the temporary directory.
  bool no_working_dir_left() const {
    return std::ranges::none_of(std::filesystem::directory_iterator(temp_dir()), [](const auto& e) {
      return e.path().filename().string().starts_with("kevo-update-");
    });
  }

  std::optional<Window> progress_window() {
    auto found = x_.find(shell_->pid(), "update-progress");
    if (found && x_.is_viewable(*found)) return found;
    return std::nullopt;
  }

  // The window's texts once it is on screen, or nothing within the wait.
  std::optional<DialogContent> read_progress() {
    std::optional<DialogContent> content;
    wait_until(
        [&] {
          if (!progress_window()) return false;
          const auto open = a11y_.windows_titled(shell_->pid(), "Обновление KevoMusic");
          if (open.size() != 1 || open[0].texts.size() < 2) return false;
          content = open[0];
          return true;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100));
    return content;
  }

  void answer_yes_to_the_offer() {
    auto offer = wait_dialog();
    ASSERT_TRUE(offer) << seen_ << "\n" << shell_->process().stderr_text();
    ASSERT_EQ(offer->content.texts, std::vector<std::string>{kOffer});
    ASSERT_TRUE(answer(*offer, "alt+y"));
  }
};

TEST_F(ProgressWindow, ShowsTheVersionAndTheBytesMovingThenClosesOnTheRestart) {
  const std::string release = publish_slow_release(24);
  start_shell();
  answer_yes_to_the_offer();

  const auto first = read_progress();
  ASSERT_TRUE(first) << "no progress window";
  EXPECT_EQ(first->texts.at(0), "Загрузка KevoMusic 1.56.0");
  EXPECT_EQ(first->buttons, std::vector<std::string>{"Отмена"});
  std::optional<DialogContent> later;
  ASSERT_TRUE(wait_until(
      [&] {
        later = read_progress();
        return later && later->texts.size() >= 2 && later->texts[1] != first->texts[1];
      },
      std::chrono::seconds(20)))
      << "the bytes shown never moved from " << first->texts.at(1);
  EXPECT_TRUE(later->texts[1].starts_with("Загружено ")) << later->texts[1];

  EXPECT_EQ(shell_->process().wait_exit(std::chrono::seconds(60)), 0)
      << "the old process ends in the restart\n"
      << shell_->process().stderr_text();
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(restart_record()); },
                         std::chrono::seconds(30)));
  EXPECT_EQ(read_file(image()), release);
  EXPECT_TRUE(x_.clients_of(shell_->pid()).empty()) << "the window went with the old process";
  ::kill(std::stoi(read_record(restart_record())["pid"]), SIGKILL);
}

TEST_F(ProgressWindow, CancelLeavesTheImageUnchangedAndTheShellRunning) {
  publish_slow_release(400);  // 100 s at this pace: only Cancel ends it in time
  start_shell();
  answer_yes_to_the_offer();
  ASSERT_TRUE(read_progress()) << "no progress window";
  const auto window = progress_window();
  ASSERT_TRUE(window);
  // The window is up before the first bytes are asked for.
  ASSERT_TRUE(wait_until([&] { return host_.active_streams() > 0; }, std::chrono::seconds(10)))
      << "the download is under way";

  xdotool({"windowactivate", "--sync", std::to_string(*window)});
  ASSERT_TRUE(wait_until([&] { return x_.active_window() == *window; }));
  xdotool({"key", "Return"});  // on «Отмена», which has the focus

  EXPECT_TRUE(wait_until([&] { return !progress_window().has_value(); }, std::chrono::seconds(10)))
      << "the window closes";
  EXPECT_TRUE(wait_until([&] { return host_.active_streams() == 0; }, std::chrono::seconds(10)))
      << "the download ended";
  EXPECT_TRUE(wait_until([&] { return no_working_dir_left(); }, std::chrono::seconds(10)))
      << "the staging file is removed";
  EXPECT_TRUE(stays_without_dialog()) << "a cancel is not a failure to report";
  EXPECT_EQ(read_file(image()), old_image_) << "the image is byte for byte as it was";
  EXPECT_TRUE(shell_->process().running());
  EXPECT_FALSE(std::filesystem::exists(restart_record()));
}

// The exit steps cancel the download, so quitting is never held up by a
// host that sends slowly; the staging file goes with it.
TEST_F(ProgressWindow, QuitDuringADownloadEndsWithinOneSecond) {
  publish_slow_release(400);
  panel_ = std::make_unique<StatusNotifierWatcher>(TrayHost::Registered);
  start_shell();
  ASSERT_TRUE(panel_->wait_for_item()) << shell_->process().stderr_text();
  answer_yes_to_the_offer();
  ASSERT_TRUE(read_progress()) << "no progress window";
  // The window is up before the first bytes are asked for.
  ASSERT_TRUE(wait_until([&] { return host_.active_streams() > 0; }, std::chrono::seconds(10)))
      << "the download is under way";

  ASSERT_TRUE(wait_until([&] { return panel_->entry("Выход").has_value(); }));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(panel_->click("Выход"));
  const auto status = shell_->process().wait_exit(std::chrono::seconds(5));
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(status) << "still running after quit";
  EXPECT_EQ(*status, 0) << shell_->process().stderr_text();
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(read_file(image()), old_image_);
  EXPECT_TRUE(no_working_dir_left())
      << "the cancelled download removed its staging file before the process ended";
}

}  // namespace
}  // namespace kevo::e2e
