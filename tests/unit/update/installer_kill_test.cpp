// Killing the updating process at random moments (download_and_install, the
// path the update flow takes, from a plain loopback host) must never leave
// the image path without a whole image: it holds the old one or the new one.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "https_server.h"
#include "support/app_image.h"
#include "support/file_bytes.h"
#include "support/offered_release.h"
#include "support/scratch_dir.h"
#include "support/tar_gz.h"
#include "update/release_install.h"

namespace kevo::update {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr mode_t kMode = 0751;
constexpr int kRounds = 200;

TEST(InstallKilled, ImagePathAlwaysHoldsAWholeImage) {
  test::ScratchDir dir;
  const fs::path image = dir / "apps/KevoMusic.AppImage";
  fs::create_directories(image.parent_path());
  fs::create_directories(dir / "tmp");
  const WorkingDirInputs inputs{(dir / "tmp").string(), std::nullopt, std::nullopt};

  // Three images of one size, so that a partial write cannot pass for a whole one.
  const std::size_t size = 1024 * 1024;
  const std::map<std::string, Bytes> images = {{"original", test::random_image(size, 31)},
                                               {"plain", test::random_image(size, 32)},
                                               {"archived", test::random_image(size, 33)}};
  const Bytes archive = test::make_tar_gz({{"KevoMusic.AppImage",
                                            images.at("archived"),
                                            kMode,
                                            1'700'000'000,
                                            test::EntryType::Regular,
                                            {}}});
  test::write_file(image, images.at("original"), kMode);
  test::ScratchDir keys;
  test::HttpsServer host;
  test::OfferedReleases releases(keys.path());
  const auto plain = releases.offer(host, images.at("plain"));
  const auto archived = releases.offer(host, archive);
  const auto updater = releases.updater(image, inputs);
  const auto install = [&](const AvailableUpdate& release) {
    return download_and_install(updater, release);
  };

  // How long one installation takes here, to spread the kills over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(install(plain).has_value());
  ASSERT_TRUE(install(archived).has_value());
  const auto two_installs = std::chrono::steady_clock::now() - start;
  const auto span_us = std::max<long>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(two_installs).count());

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, span_us);
  std::map<std::string, int> seen;
  int interrupted = 0;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        (void)install(plain);
        (void)install(archived);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";

    const Bytes now = test::read_file(image);
    std::string which;
    for (const auto& [name, bytes] : images) {
      if (now == bytes) which = name;
    }
    ASSERT_FALSE(which.empty()) << "round " << round << " (seed " << seed
                                << "): the image path holds " << now.size()
                                << " bytes of no whole image";
    EXPECT_EQ(test::mode_of(image), kMode) << "round " << round;
    ++seen[which];
    // A working directory left behind shows the kill hit an installation.
    const auto left = test::entries_named(dir / "tmp", "kevo-update-");
    if (!left.empty()) ++interrupted;
    for (const auto& path : left) fs::remove_all(path);
  }
  // Kills that mostly fell between installations would prove little.
  EXPECT_GE(interrupted, kRounds / 2);
  std::cout << interrupted << " of " << kRounds << " kills interrupted an installation;";
  for (const auto& [name, count] : seen) std::cout << " " << name << " image after " << count;
  std::cout << "\n";

  // What killed installations left behind does not stand in the way of the next.
  ASSERT_TRUE(install(plain).has_value());
  EXPECT_EQ(test::read_file(image), images.at("plain"));
}

}  // namespace
}  // namespace kevo::update
