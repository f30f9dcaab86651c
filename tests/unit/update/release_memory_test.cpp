// Downloads that would grow the process without end, run under a memory
// limit: RLIMIT_AS (as `prlimit --as` sets it) above what the process has
// mapped already, or, in sanitizer builds whose shadow memory rules out an
// address-space limit, AddressSanitizer's own hard RSS limit, which the
// build sets for this test. A buffered download breaks either limit and
// ends the process; a streamed one stays far below.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "check_update_host.h"
#include "support/file_bytes.h"
#include "support/minisign_cli.h"
#include "support/scratch_dir.h"
#include "update/release_install.h"

namespace kevo::update {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// The headroom the test process gets above what it holds at the start.
constexpr long kHeadroomMiB = 192;
// What the host offers: several times the headroom.
constexpr std::uint64_t kReleaseMax = std::uint64_t{768} << 20;

struct HostileCase {
  std::string name;
  test::StreamedAnswer answer;
  std::string failure;  // "{s}" stands for the server's base address

  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class UnderMemoryLimit : public UpdateHostTest, public testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    if (kSanitized) {
      const char* options = std::getenv("ASAN_OPTIONS");
      ASSERT_TRUE(options != nullptr && std::strstr(options, "hard_rss_limit_mb") != nullptr)
          << "the build runs this test with ASAN_OPTIONS=hard_rss_limit_mb=...";
    } else {
      ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved_), 0);
      rlimit limited = saved_;
      limited.rlim_cur = static_cast<rlim_t>(status_kib("VmSize:") + kHeadroomMiB * 1024) * 1024;
      ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
    }
  }
  void TearDown() override {
    if (!kSanitized) ::setrlimit(RLIMIT_AS, &saved_);
  }

  rlimit saved_{};
  test::ScratchDir scratch;
};

TEST_P(UnderMemoryLimit, EndsWithTheLimitTextAndLeavesTheImage) {
  const auto& c = GetParam();
  server.stream("/KevoMusic.AppImage", c.answer);
  const auto image = scratch / "KevoMusic.AppImage";
  const test::Bytes old_image = test::bytes_of("#!/bin/sh\necho old\n");
  test::write_file(image, old_image, 0755);

  Updater updater;
  updater.settings.pubkey = "unused: the download fails first";
  updater.settings.limits.release_max_bytes = kReleaseMax;
  updater.image = image;
  updater.locations.tmpdir = scratch.path().string();
  AvailableUpdate release;
  release.version = *parse_version("1.56.0");
  release.download_url = at("/KevoMusic.AppImage");

  const long peak_before = status_kib("VmHWM:");
  const auto installed = download_and_install(updater, release);
  const long growth_mib = (status_kib("VmHWM:") - peak_before) / 1024;

  ASSERT_FALSE(installed);
  std::string failure = c.failure;
  failure.replace(failure.find("{s}"), 3, server.url(""));
  EXPECT_EQ(installed.error().text, failure);
  EXPECT_EQ(test::read_file(image), old_image);
  EXPECT_TRUE(test::entries_named(scratch.path(), "kevo-update-").empty())
      << "the staging file is removed";
  EXPECT_LT(growth_mib, 64) << "peak RSS grew by " << growth_mib << " MiB";
}

const std::string kTooLarge =
    "response body is larger than the limit of 805306368 bytes for url ({s}/KevoMusic.AppImage)";

INSTANTIATE_TEST_SUITE_P(
    ReleaseMemory, UnderMemoryLimit,
    testing::Values(
        HostileCase{"EndlessBodyWithoutLength",
                    {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 256 * 1024, {}, {}},
                    kTooLarge},
        HostileCase{"LyingContentLengthOfTenGiB",
                    {"HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n", 256 * 1024, {}, {}},
                    kTooLarge}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::update
