/*
 * Checks how the update service accepts its settings, prepares an updater and stops at exit.
 * Settings and launch information go in through the constructor and start, and prepare then yields
 * an updater carrying them, so tests that expect one start the service first. The exit tests skip
 * start, register running work by hand and time stop with a steady clock.
 */
#include "update/update_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "host/application.h"

namespace kevo::update {
namespace {

// Used both in the settings and in the expectation, so the test shows that the key text arrives in
// the updater unchanged.
const std::string kKey = "dW50cnVzdGVkIGNvbW1lbnQ6IGtleQo=";

// One set of updater settings and where it should fail. At most one of the two failures is set in
// a row; with neither, an updater must come out.
struct StartCase {
  std::string name;
  std::optional<nlohmann::json> updater = {};
  // The failure of start, or of preparing an updater after a good start.
  std::optional<std::string> start_failure = {};
  std::optional<std::string> prepare_failure = {};

  friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class ServiceStart : public testing::TestWithParam<StartCase> {};

// A row ends at its expected failure: a refused start returns before prepare is called, and a
// failed prepare returns before the updater is examined.
TEST_P(ServiceStart, ReadsTheSettingsAtStartAndRefusesAnyEndpointThatIsNotHttps) {
  const StartCase& c = GetParam();
  host::Application app(host::Context{}, host::LaunchInfo{{"kevo-desktop"}, {}, "/opt/kevo"});
  UpdateService service(UpdateServiceSettings{c.updater, "1.55.1", "appimage"});
  auto started = service.start(app);
  if (c.start_failure) {
    // ASSERT, not EXPECT, because reading error() makes sense just when start has failed.
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text, *c.start_failure);
    return;
  }
  ASSERT_TRUE(started) << started.error().text;
  EXPECT_EQ(*started, host::Startup::Continue);
  auto updater = service.prepare();
  if (c.prepare_failure) {
    ASSERT_FALSE(updater);
    EXPECT_EQ(updater.error().text, *c.prepare_failure);
    return;
  }
  ASSERT_TRUE(updater) << updater.error().text;
  // The count must hold before element 0 is read.
  ASSERT_EQ(updater->settings.endpoints.size(), 1u);
  EXPECT_EQ(updater->settings.endpoints[0].scheme, "https");
  EXPECT_EQ(updater->settings.pubkey, kKey);
}

nlohmann::json settings(nlohmann::json endpoints) {
  return {{"endpoints", std::move(endpoints)}, {"pubkey", kKey}};
}

// One bad endpoint refuses the start even next to a good one. An empty list is different: the
// service starts, and the failure comes from prepare.
INSTANTIATE_TEST_SUITE_P(
    UpdateService, ServiceStart,
    testing::Values(
        StartCase{.name = "HttpsEndpointStarts",
                  .updater = settings({"https://u.example/kevo-stream/latest.json"})},
        StartCase{.name = "HttpEndpointIsFatal",
                  .updater = settings({"http://u.example/latest.json"}),
                  .start_failure = "The configured updater endpoint must use a secure protocol "
                                   "like `https`."},
        StartCase{.name = "OneHttpEndpointAmongHttpsIsFatal",
                  .updater = settings({"https://a.example/m.json", "http://b.example/m.json"}),
                  .start_failure = "The configured updater endpoint must use a secure protocol "
                                   "like `https`."},
        StartCase{.name = "EndpointThatIsNoUrlIsFatal",
                  .updater = settings({"latest.json"}),
                  .start_failure = "relative URL without a base"},
        StartCase{.name = "MissingPublicKeyIsFatal",
                  .updater = nlohmann::json{{"endpoints", {"https://u.example/m.json"}}},
                  .start_failure = "missing field `pubkey`"},
        StartCase{.name = "NoEndpointsStartsButCannotPrepare",
                  .updater = settings(nlohmann::json::array()),
                  .prepare_failure = "Updater does not have any endpoints set."}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// `image` is the expected result; the two fields before it are what the launch information
// supplies.
struct ImageCase {
  std::string name;
  std::optional<std::string> appimage = {};
  std::optional<std::string> executable = {};
  std::optional<std::string> image = {};
};

class PreparedImage : public testing::TestWithParam<ImageCase> {};

// The AppImage path takes precedence over the executable: with /home/u/KevoMusic.AppImage and
// /tmp/.mount_x/kevo both given, the first is expected.
TEST_P(PreparedImage, IsTheImageAtStartElseTheExecutable) {
  const ImageCase& c = GetParam();
  host::Application app(host::Context{},
                        host::LaunchInfo{{"kevo-desktop", "--x"}, c.appimage, c.executable});
  UpdateService service(UpdateServiceSettings{
      nlohmann::json{{"endpoints", {"https://u.example/m.json"}}, {"pubkey", kKey}}, "1.55.1+7",
      "appimage"});
  ASSERT_TRUE(service.start(app));
  auto updater = service.prepare();
  ASSERT_TRUE(updater) << updater.error().text;
  EXPECT_EQ(updater->image, c.image);
  // The build metadata "+7" must survive parsing and printing.
  EXPECT_EQ(updater->inputs.current_version.text(), "1.55.1+7");
  EXPECT_EQ(updater->inputs.bundle, BundleType::appimage);
}

// With neither path known, prepare still succeeds and leaves the image empty, so a missing image
// is not a preparation error.
INSTANTIATE_TEST_SUITE_P(
    UpdateService, PreparedImage,
    testing::Values(ImageCase{"AppImageWins", "/home/u/KevoMusic.AppImage", "/tmp/.mount_x/kevo",
                              "/home/u/KevoMusic.AppImage"},
                    ImageCase{"ExecutableWithoutAppImage", {}, "/usr/bin/kevo", "/usr/bin/kevo"},
                    ImageCase{"NeitherKnown", {}, {}, {}}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// Calling prepare before start must give an error with a text of its own, even though the empty
// settings could not have produced an updater either.
TEST(UpdateService, PreparesNothingBeforeItStarted) {
  UpdateService service(UpdateServiceSettings{nlohmann::json::object(), "1.55.1", "appimage"});
  auto updater = service.prepare();
  ASSERT_FALSE(updater);
  EXPECT_EQ(updater.error().text, "the update service has not started");
}

// The optional last setting caps the release size. The manifest limit is separate and stays at 1u
// << 20, which is 1048576 bytes.
TEST(UpdateService, PreparedUpdaterCarriesTheBuildsReleaseMaximum) {
  host::Application app(host::Context{}, host::LaunchInfo{{"kevo-desktop"}, {}, "/opt/kevo"});
  UpdateService service(UpdateServiceSettings{
      nlohmann::json{{"endpoints", {"https://u.example/latest.json"}}, {"pubkey", kKey}}, "1.55.1",
      "appimage", 12345});
  ASSERT_TRUE(service.start(app));
  auto updater = service.prepare();
  ASSERT_TRUE(updater) << updater.error().text;
  EXPECT_EQ(updater->settings.limits.release_max_bytes, 12345u);
  EXPECT_EQ(updater->settings.limits.manifest_max_bytes, 1u << 20);
}

// The exit steps cancel what runs, and wait for it only as long as the
// bound says, so quit is never held up by a check or a download.
TEST(UpdateService, ExitStepCancelsRunningWorkAndWaitsOnlyABoundedTime) {
  host::Application app(host::Context{}, host::LaunchInfo{{"kevo-desktop"}, {}, "/opt/kevo"});
  UpdateService service(UpdateServiceSettings{nlohmann::json::object(), "1.55.1", "appimage"});
  // Held in an optional so that the test can end the tracked work at a moment of its choosing.
  // While the token exists the service counts as busy.
  std::optional<RunningWork::Token> stuck(service.running_work().track());
  const auto start = std::chrono::steady_clock::now();
  service.stop(app);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(service.cancellation().cancelled());
  // Nothing ends the work here, so stop has to use up its whole bound; 50 ms of slack allow for
  // timer inaccuracy.
  EXPECT_GE(took, UpdateService::kStopWait - std::chrono::milliseconds(50));
  EXPECT_LT(took, std::chrono::seconds(1));
  // Dropping the token makes the service idle, which a wait of zero milliseconds confirms without
  // blocking.
  stuck.reset();
  EXPECT_TRUE(service.running_work().wait_idle(std::chrono::milliseconds(0)));
}

// The counterpart of the test above: kStopWait is an upper bound, not a fixed delay.
TEST(UpdateService, ExitStepReturnsAsSoonAsTheCancelledWorkHasEnded) {
  host::Application app(host::Context{}, host::LaunchInfo{{"kevo-desktop"}, {}, "/opt/kevo"});
  UpdateService service(UpdateServiceSettings{nlohmann::json::object(), "1.55.1", "appimage"});
  std::optional<RunningWork::Token> running(service.running_work().track());
  // Stands in for a download that notices the cancel and cleans up.
  const auto ends_on_cancel = service.cancellation().on_cancel([&] { running.reset(); });
  const auto start = std::chrono::steady_clock::now();
  service.stop(app);
  // Half the bound leaves room for a slow machine and still tells an early return from a full
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, UpdateService::kStopWait / 2);
}

}  // namespace
}  // namespace kevo::update
