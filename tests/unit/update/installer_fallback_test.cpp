// Installation where the file system refuses the hard link to the backup:
// the old image is moved aside, the new one moved in, the old one moved back
// on failure. The kernel's protected_hardlinks rule makes the refusal real:
// a user may not hard-link a file that they do not own and cannot write, so
// the update (download_and_install, from a plain loopback host) runs as
// `nobody` in a child, on an image owned by root.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "https_server.h"
#include "support/app_image.h"
#include "support/file_bytes.h"
#include "support/offered_release.h"
#include "support/scratch_dir.h"
#include "update/release_install.h"

namespace kevo::update {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Layout {
  fs::path root;
  fs::path apps;
  fs::path image;
  fs::path tmp;
};

fs::path only_working_dir(const fs::path& parent) {
  const auto dirs = test::entries_named(parent, "kevo-update-");
  if (dirs.size() != 1) throw std::runtime_error("expected one working directory");
  return dirs[0];
}

struct FallbackCase {
  std::string name;
  // Runs as `nobody` when the old image is at the backup path only.
  std::function<void(const Layout&)> after_backup;
  std::optional<std::string> failure;  // nothing: the release is installed
  bool backup_kept = false;
};

// What the child saw, one "key=value" line each.
struct ChildReport {
  bool link_refused = false;
  bool image_absent_after_backup = false;
  bool succeeded = false;
  std::string failure;
};

ChildReport parse_report(const std::string& text) {
  ChildReport report;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line == "link-refused") report.link_refused = true;
    if (line == "image-absent-after-backup") report.image_absent_after_backup = true;
    if (line == "succeeded") report.succeeded = true;
    if (line.starts_with("failure=")) report.failure = line.substr(8);
  }
  return report;
}

class FallbackInstall : public testing::TestWithParam<FallbackCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the installer as another user";
    std::ifstream sysctl("/proc/sys/fs/protected_hardlinks");
    int protected_hardlinks = 0;
    if (!(sysctl >> protected_hardlinks) || protected_hardlinks != 1) {
      GTEST_SKIP() << "fs.protected_hardlinks is off; hard links would not be refused";
    }
    layout_ = {dir_.path(), dir_ / "apps", dir_ / "apps/KevoMusic.AppImage", dir_ / "tmp"};
    fs::permissions(dir_.path(), fs::perms(0755));
    for (const auto& folder : {layout_.apps, layout_.tmp}) {
      fs::create_directory(folder);
      ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
    }
    test::write_file(layout_.image, old_image_, 0755);  // owned by root: `nobody` cannot write it
  }

  // Runs the installation as `nobody` in a child; its standard error goes to `stderr_path`.
  ChildReport install_as_nobody(const FallbackCase& c, const fs::path& stderr_path) {
    test::OfferedReleases releases(keys_.path());
    const auto release = releases.offer(host_, release_);
    const auto updater = releases.updater(
        layout_.image, WorkingDirInputs{layout_.tmp.string(), std::nullopt, std::nullopt});
    int report_pipe[2];
    if (::pipe(report_pipe) != 0) throw std::runtime_error("pipe");
    const int stderr_fd =
        ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(report_pipe[0]);
      ::dup2(stderr_fd, 2);
      std::string report;
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(3);
      }
      const fs::path probe = layout_.tmp / "probe";
      if (::link(layout_.image.c_str(), probe.c_str()) != 0 && errno == EPERM) {
        report += "link-refused\n";
      }
      InstallControls controls;
      controls.on_stage = [&](InstallStage stage) {
        if (stage != InstallStage::BackupTaken) return;
        if (!fs::exists(fs::symlink_status(layout_.image))) report += "image-absent-after-backup\n";
        if (c.after_backup) c.after_backup(layout_);
      };
      const auto result = download_and_install(updater, release, controls);
      report += result ? "succeeded\n" : "failure=" + result.error().text + "\n";
      const ssize_t written = ::write(report_pipe[1], report.data(), report.size());
      ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    ::close(report_pipe[1]);
    ::close(stderr_fd);
    std::string text;
    char buffer[1024];
    for (ssize_t got; (got = ::read(report_pipe[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return parse_report(text);
  }

  test::ScratchDir dir_;
  test::ScratchDir keys_;
  // Plain http on loopback: as `nobody` the child could not read a test CA.
  test::HttpsServer host_;
  Layout layout_;
  Bytes old_image_ = test::random_bytes(80 * 1024, 21);
  Bytes release_ = test::random_image(120 * 1024, 22);
};

TEST_P(FallbackInstall, MovesTheOldImageAsideAndBack) {
  const FallbackCase& c = GetParam();
  const fs::path stderr_path = dir_ / "stderr.txt";
  const ChildReport report = install_as_nobody(c, stderr_path);
  ASSERT_TRUE(report.link_refused) << "the kernel allowed the hard link";
  EXPECT_TRUE(report.image_absent_after_backup) << "the hard-link path was taken";

  if (!c.failure) {
    ASSERT_TRUE(report.succeeded) << report.failure;
    EXPECT_EQ(test::read_file(layout_.image), release_);
    EXPECT_EQ(test::mode_of(layout_.image), 0755);
    EXPECT_TRUE(test::entries_named(layout_.tmp, "kevo-update-").empty());
    return;
  }
  EXPECT_FALSE(report.succeeded);
  EXPECT_EQ(report.failure, *c.failure);
  if (!c.backup_kept) {
    EXPECT_EQ(test::read_file(layout_.image), old_image_) << "old image not restored";
    EXPECT_EQ(test::mode_of(layout_.image), 0755);
    EXPECT_TRUE(test::entries_named(layout_.tmp, "kevo-update-").empty());
    return;
  }
  // The backup is the only copy: it stays, and standard error says where.
  const fs::path backup = only_working_dir(layout_.tmp) / "current_app.AppImage";
  EXPECT_EQ(test::read_file(backup), old_image_);
  const Bytes said = test::read_file(stderr_path);
  EXPECT_NE(std::string(said.begin(), said.end()).find(backup.string()), std::string::npos)
      << std::string(said.begin(), said.end());
}

const FallbackCase kCases[] = {
    {"InstallsWhenHardLinksAreRefused", nullptr, std::nullopt},
    // Something removed the new file from the working directory.
    {"RestoresWhenTheNewImageCannotBeMovedIn",
     [](const Layout& l) { fs::remove(only_working_dir(l.tmp) / "new_app.AppImage"); },
     std::string("No such file or directory (os error 2)")},
    {"KeepsTheBackupWhenRestoringFails",
     [](const Layout& l) { fs::permissions(l.apps, fs::perms(0555)); },
     std::string("Permission denied (os error 13)"), true},
};

INSTANTIATE_TEST_SUITE_P(Table, FallbackInstall, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
