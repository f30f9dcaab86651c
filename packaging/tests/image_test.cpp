// The shell's images run as a user runs them: through FUSE and through the
// extracted-copy fallback, replaced by the shell's own updater while they run,
// and named by the launch-at-login entry. Each case runs in a desktop session
// of its own (tests/e2e/session.sh); packaging/tests/run.sh builds the images
// and names them in KEVO_IMAGE (this version) and KEVO_IMAGE_NEXT (one newer).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/fixture_server.h"
#include "harness/process.h"
#include "harness/shell.h"
#include "harness/wait.h"
#include "harness/x11.h"
#include "https_server.h"
#include "image_process.h"
#include "test_ca.h"
#include "tray_watcher/status_notifier_watcher.h"
#include "updates/dialog_reader.h"

namespace kevo::image {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::read_file;
using e2e::wait_until;

constexpr int kFrontendPort = KEVO_E2E_FRONTEND_PORT;
constexpr std::uint16_t kUpdatePort = KEVO_E2E_UPDATE_PORT;
const std::string kManifestPath = "/kevo-stream/downloads/desktop/windows/latest.json";
const std::string kReleasePath = "/releases/KevoMusic-" KEVO_IMAGE_NEXT_VERSION "-x86_64.AppImage";
// The shell's process inside the image (AppRun starts usr/bin/kevo-desktop).
const std::string kShellName = "kevo-desktop";

std::string required_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " names no image");
  return value;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Started from a fresh work directory: the image (copied there, as a user
// keeps it), its own TMPDIR for mounts, extractions and the updater's work,
// and the fixture frontend on the shell's address.
class Image : public testing::Test {
 protected:
  Image() {
    fs::create_directories(tmp());
    fs::create_directories(home());
    fs::copy_file(required_environment("KEVO_IMAGE"), image());
    fs::permissions(image(), static_cast<fs::perms>(0755));
  }

  std::string image() const { return work_.path() + "/KevoMusic.AppImage"; }
  std::string tmp() const { return work_.path() + "/tmp"; }
  std::string home() const { return work_.path() + "/home"; }

  // Starts the image; `launcher` (a command that ends by exec'ing its last
  // argument) runs it in a changed world, keeping the process id.
  void start(std::map<std::string, std::string> env = {}, std::vector<std::string> launcher = {}) {
    env["TMPDIR"] = tmp();
    std::string binary = image();
    std::vector<std::string> args;
    if (!launcher.empty()) {
      binary = launcher.front();
      args.assign(launcher.begin() + 1, launcher.end());
      args.push_back(image());
    }
    shell_ = std::make_unique<e2e::Shell>(e2e::Shell::Options{.binary = binary,
                                                              .args = args,
                                                              .env = env,
                                                              .unset_env = {},
                                                              .cwd = work_.path(),
                                                              .home = home()});
    auto app = wait_shell(shell_->pid());
    if (!app) throw std::runtime_error("the image started no shell:\n" + errors());
    app_ = *app;
  }

  // The shell that `runtime` started, once its environment can be read (the
  // kernel names a process before its new environment is in place).
  static std::optional<pid_t> wait_shell(pid_t runtime) {
    auto app = wait_child(runtime, kShellName);
    if (!app || !wait_until([&] { return environment_of(*app).contains("APPDIR"); })) {
      return std::nullopt;
    }
    return app;
  }

  std::string errors() { return shell_ ? shell_->process().stderr_text() : std::string(); }

  bool main_shown(pid_t app) {
    return wait_until(
        [&] {
          auto main = x_.find(app, "main");
          return main && x_.is_viewable(*main);
        },
        60s, 100ms);
  }

  // Ends the image as a session's end does and waits until it is gone.
  void stop(pid_t runtime) {
    ::kill(runtime, SIGTERM);
    EXPECT_TRUE(wait_until([&] { return !alive(runtime); }, 30s)) << errors();
  }

  void expect_nothing_left() {
    EXPECT_EQ(entries_with_prefix(tmp(), ".mount_"), std::vector<std::string>{});
    EXPECT_EQ(entries_with_prefix(tmp(), ".extract_"), std::vector<std::string>{});
    EXPECT_EQ(mounts_below(tmp()), std::vector<std::string>{});
  }

  e2e::TempDir work_;
  e2e::FixtureServer frontend_{kFrontendPort, KEVO_IMAGE_FIXTURE};
  e2e::X11 x_;
  std::unique_ptr<e2e::Shell> shell_;
  pid_t app_ = 0;
};

struct RunCase {
  std::string name;
  std::map<std::string, std::string> env;
  bool without_dev_fuse = false;
  std::string directory_prefix;  // of APPDIR, in TMPDIR

  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class ImageRun : public Image, public testing::WithParamInterface<RunCase> {};

TEST_P(ImageRun, ShowsTheFrontendFromTheImageAndLeavesNothingBehind) {
  const RunCase& c = GetParam();
  std::vector<std::string> launcher;
  if (c.without_dev_fuse) {
    // A mount namespace in which /dev/fuse is an empty file.
    const std::string empty = work_.path() + "/empty";
    std::ofstream{empty};
    launcher = {"/usr/bin/unshare",
                "-m",
                "sh",
                "-c",
                "mount --bind \"$0\" /dev/fuse && exec \"$@\"",
                empty};
  }
  start(c.env, launcher);
  ASSERT_TRUE(main_shown(app_)) << errors();
  ASSERT_TRUE(frontend_.wait_for("loaded:/", 30s)) << errors();

  const auto environment = environment_of(app_);
  const std::string appdir = environment.contains("APPDIR") ? environment.at("APPDIR") : "";
  EXPECT_TRUE(appdir.starts_with(tmp() + "/" + c.directory_prefix)) << appdir;
  EXPECT_EQ(environment.contains("APPIMAGE") ? environment.at("APPIMAGE") : "", image());
  EXPECT_EQ(environment.contains("OWD") ? environment.at("OWD") : "", work_.path());
  EXPECT_EQ(exe_of(app_), appdir + "/usr/bin/kevo-desktop");
  EXPECT_EQ(cwd_of(app_), appdir + "/usr") << "the shell stays where AppRun put it";
  // WebKit's helpers come from the image: the relocated path took effect.
  // The kernel's names of WebKit's helpers (cut to 15 characters) -> executables.
  std::map<std::string, std::string> helpers;
  for (pid_t child : children_of(app_)) {
    // A child that has ended since the list was read has no executable left.
    if (const std::string exe = exe_of(child); !exe.empty()) helpers[name_of(child)] = exe;
  }
  EXPECT_TRUE(helpers.contains("WebKitWebProces") && helpers.contains("WebKitNetworkPr")) << [&] {
    std::string names;
    for (const auto& [name, exe] : helpers) names += name + " ";
    return names;
  }();
  for (const auto& [name, exe] : helpers) {
    EXPECT_TRUE(exe.starts_with(appdir + "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/"))
        << name << ": " << exe;
  }

  // The page process found and loaded the image's extension before the page showed.
  EXPECT_EQ(errors().find("KevoMusic: the web engine's own media player"), std::string::npos)
      << errors();

  stop(shell_->pid());
  EXPECT_EQ(shell_->process().wait_exit(10s), 0) << errors();
  expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(
    Image, ImageRun,
    testing::Values(
        RunCase{"Fuse", {}, false, ".mount_"},
        RunCase{"ExtractWithoutDevFuse", {}, true, ".extract_"},
        RunCase{"ExtractAndRunVariable", {{"APPIMAGE_EXTRACT_AND_RUN", "1"}}, false, ".extract_"}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST_F(Image, LaunchAtLoginStartsTheImageFileNotTheMountedProgram) {
  e2e::StatusNotifierWatcher panel(e2e::TrayHost::Registered);
  start();
  ASSERT_TRUE(panel.wait_for_item()) << errors();
  ASSERT_TRUE(wait_until([&] { return panel.entry("Запускать при входе в систему").has_value(); }))
      << errors();
  ASSERT_TRUE(panel.click("Запускать при входе в систему"));

  const std::string entry = home() + "/.config/autostart/KevoMusic.desktop";
  ASSERT_TRUE(wait_until([&] { return fs::exists(entry); })) << errors();
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("\nExec=" + image() + " \n"), std::string::npos) << text;
  EXPECT_EQ(text.find(".mount_"), std::string::npos) << text;
  stop(shell_->pid());
}

// The update host of the end-to-end tests, serving the newer image with the
// manifest that the release script writes for it.
class ImageUpdate : public Image {
 protected:
  void publish_next() {
    const std::string next = work_.path() + "/release/KevoMusic-next.AppImage";
    fs::create_directories(fs::path(next).parent_path());
    fs::copy_file(required_environment("KEVO_IMAGE_NEXT"), next);
    const std::string manifest = work_.path() + "/release/latest.json";
    e2e::Process sign(KEVO_IMAGE_SIGN_RELEASE,
                      {{next, KEVO_IMAGE_NEXT_VERSION, host_.url(kReleasePath),
                        std::string(KEVO_E2E_KEYS) + "/release.key", manifest},
                       {},
                       {},
                       {},
                       {}});
    ASSERT_EQ(sign.wait_exit(60s), 0) << sign.stderr_text();
    next_image_ = read_file(next);
    host_.route(kReleasePath, test::Response(200, next_image_));
    host_.route(kManifestPath,
                test::Response(200, read_file(manifest), {{"Content-Type", "application/json"}}));
  }

  // The user agents of the manifest requests so far: they carry the
  // version of the shell that asked.
  std::vector<std::string> manifest_agents() const {
    std::vector<std::string> agents;
    for (const auto& request : host_.requests()) {
      if (request.path == kManifestPath)
        agents.push_back(request.header("User-Agent").value_or(""));
    }
    return agents;
  }

  bool manifest_asked_by(const std::string& version) const {
    for (const auto& agent : manifest_agents()) {
      if (agent == "kevo-desktop-updater/" + version) return true;
    }
    return false;
  }

  std::optional<Window> dialog_of(pid_t app) {
    auto found = x_.find(app, "message-dialog");
    if (found && x_.is_viewable(*found)) return found;
    return std::nullopt;
  }

  test::TestCa ca_;
  test::HttpsServer host_{ca_.issue(), kUpdatePort};
  e2e::AccessibilityBus a11y_;
  std::string next_image_;
};

void xdotool(const std::vector<std::string>& args) {
  e2e::Process run("/usr/bin/xdotool", {args, {}, {}, {}, {}});
  (void)run.wait_exit(10s);
}

TEST_F(ImageUpdate, InstallsTheNewImageOverTheRunningOneAndRestartsIntoIt) {
  publish_next();
  start({{"SSL_CERT_FILE", ca_.certificate().string()}, {"NO_AT_BRIDGE", "0"}});
  const pid_t old_runtime = shell_->pid();
  const std::string old_appdir = environment_of(app_).at("APPDIR");

  std::optional<Window> offer;
  std::vector<e2e::DialogContent> shown;
  ASSERT_TRUE(wait_until(
      [&] {
        offer = dialog_of(app_);
        if (offer) shown = a11y_.open_dialogs(app_);
        return offer && shown.size() == 1 && !shown[0].buttons.empty();
      },
      90s, 100ms))
      << "manifest requests: " << manifest_agents().size() << "\n"
      << errors();
  EXPECT_EQ(shown[0].texts,
            std::vector<std::string>{"Доступна новая версия " KEVO_IMAGE_NEXT_VERSION
                                     ". Установить и перезапустить KevoMusic?"});
  EXPECT_TRUE(manifest_asked_by(KEVO_IMAGE_VERSION));

  xdotool({"windowactivate", "--sync", std::to_string(*offer)});
  ASSERT_TRUE(wait_until([&] { return x_.active_window() == *offer; }));
  xdotool({"key", "alt+y"});

  // The old image ends once it has started the new one.
  ASSERT_EQ(shell_->process().wait_exit(180s), 0) << errors();
  EXPECT_EQ(read_file(image()), next_image_) << "the release replaced the image";
  EXPECT_EQ(mode_of(image()), 0755u);
  std::vector<pid_t> runtimes;
  ASSERT_TRUE(wait_until([&] { return (runtimes = running(image())).size() == 1; }, 30s))
      << "the new image runs from the same path";
  const pid_t new_runtime = runtimes[0];
  EXPECT_NE(new_runtime, old_runtime);
  const auto new_app = wait_shell(new_runtime);
  ASSERT_TRUE(new_app);
  ASSERT_TRUE(main_shown(*new_app));

  const auto environment = environment_of(*new_app);
  const std::string new_appdir = environment.contains("APPDIR") ? environment.at("APPDIR") : "";
  EXPECT_NE(new_appdir, old_appdir);
  EXPECT_EQ(environment.at("LD_LIBRARY_PATH").find(old_appdir), std::string::npos)
      << "the old image's libraries stay out of the new one: " << environment.at("LD_LIBRARY_PATH");
  EXPECT_EQ(cwd_of(*new_app), new_appdir + "/usr");

  // The new shell asks as 1.56.0, finds that it is the latest and offers nothing.
  ASSERT_TRUE(wait_until([&] { return manifest_asked_by(KEVO_IMAGE_NEXT_VERSION); }, 60s));
  EXPECT_FALSE(wait_until([&] { return dialog_of(*new_app).has_value(); }, 5s));
  EXPECT_EQ(host_.count(kReleasePath), 1u);

  stop(new_runtime);
  expect_nothing_left();
  EXPECT_EQ(entries_with_prefix(tmp(), ""), std::vector<std::string>{})
      << "the updater's working directory is gone too";
}

}  // namespace
}  // namespace kevo::image
