// The retry schedule, the crash-loop rules and which finished loads of main
// hand off.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/crash_history.h"
#include "app/load_outcomes.h"
#include "app/offline_page.h"

namespace kevo::app {
namespace {

using namespace std::chrono_literals;

// The delay is 2 to the power of (failures - 1) seconds, capped at 30: five failures give 16, and
// six would give 32 but are held at 30.
TEST(RetrySchedule, DoublesFromOneSecondThenStaysAtThirty) {
  std::vector<long> delays;
  for (unsigned failures = 1; failures <= 9; ++failures) {
    delays.push_back(static_cast<long>(retry_delay(failures).count()));
  }
  EXPECT_EQ(delays, (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30, 30}));
  // A count of zero is treated like the first failure instead of being shifted by minus one.
  EXPECT_EQ(retry_delay(0), 1s);
  // Doubling this many times would overflow any integer type, so the cap has to apply before the
  // arithmetic does.
  EXPECT_EQ(retry_delay(4'000'000'000u), 30s) << "no overflow after days off line";
}

// A timeline fed to a fresh CrashHistory. Load events produce no response, so the expected list is
// shorter than the events whenever loads are included.
struct CrashCase {
  const char* name;
  // Seconds since start: a load started ('L') or the process ended ('E').
  std::vector<std::pair<char, int>> events;
  std::vector<CrashResponse> expected;  // one per end
};

// Two rules meet here. The second end that comes within 30 seconds of its load switches
// acceleration off, once only: ends at 5 and 12 after loads at 0 and 6 do it, and a further one at
// 20 is a plain reload. Separately, the fourth end within a minute gives up: 100 to 130 does,
// while 100 to 161 spans 61 seconds, so the first end no longer counts.
const CrashCase kCrashCases[] = {
    {"one_end_reloads", {{'L', 0}, {'E', 100}}, {CrashResponse::Reload}},
    {"second_end_soon_after_a_load_switches_to_software",
     {{'L', 0}, {'E', 5}, {'L', 6}, {'E', 12}},
     {CrashResponse::Reload, CrashResponse::ReloadWithoutAcceleration}},
    {"software_is_switched_on_once",
     {{'L', 0}, {'E', 5}, {'L', 6}, {'E', 12}, {'L', 13}, {'E', 20}},
     {CrashResponse::Reload, CrashResponse::ReloadWithoutAcceleration, CrashResponse::Reload}},
    {"ends_long_after_loads_keep_acceleration",
     {{'L', 0}, {'E', 40}, {'L', 41}, {'E', 90}},
     {CrashResponse::Reload, CrashResponse::Reload}},
    {"thirty_seconds_after_a_load_is_still_soon",
     {{'L', 0}, {'E', 30}, {'L', 100}, {'E', 130}},
     {CrashResponse::Reload, CrashResponse::ReloadWithoutAcceleration}},
    {"fourth_end_within_a_minute_gives_up",
     {{'E', 100}, {'E', 110}, {'E', 120}, {'E', 130}},
     {CrashResponse::Reload, CrashResponse::Reload, CrashResponse::Reload, CrashResponse::GiveUp}},
    {"four_ends_spread_over_more_than_a_minute_reload",
     {{'E', 100}, {'E', 130}, {'E', 150}, {'E', 161}},
     {CrashResponse::Reload, CrashResponse::Reload, CrashResponse::Reload, CrashResponse::Reload}},
    {"ends_older_than_a_minute_are_forgotten",
     {{'E', 0}, {'E', 1}, {'E', 2}, {'E', 200}, {'E', 201}},
     {CrashResponse::Reload, CrashResponse::Reload, CrashResponse::Reload, CrashResponse::Reload,
      CrashResponse::Reload}},
};

class Crashes : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crashes, DecideWhatFollows) {
  const CrashCase& c = GetParam();
  CrashHistory history;
  // The times are offsets from one base and are passed in, so no test has to wait and slow
  // machines do not change the outcome.
  const auto start = CrashHistory::Clock::now();
  std::vector<CrashResponse> responses;
  for (const auto& [kind, at] : c.events) {
    const auto when = start + std::chrono::seconds(at);
    if (kind == 'L') {
      history.load_started(when);
    } else {
      responses.push_back(history.process_ended(when));
    }
  }
  // Comparing whole lists also catches a missing or an extra response.
  EXPECT_EQ(responses, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, Crashes, ::testing::ValuesIn(kCrashCases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string kFrontend = "https://kevomusic.example/";
const std::string kOffline = "kevo://localhost/offline.html?reason=network";

// A failed load finishes twice with the offline address: once as the engine's end of the failed
// load, then, after its own start, as the offline page itself. Only the second can hand off, and
// only when main was not already offline.
TEST(HandOff, TheFirstOfflinePageHandsOffAndFailedRetriesDoNot) {
  LoadOutcomes outcomes;
  outcomes.started(kFrontend);
  outcomes.failed(LoadFailureClass::NoConnection);
  EXPECT_EQ(outcomes.finished(kOffline), HandOff::No) << "the engine's finish of the failure";
  outcomes.started(kOffline);
  EXPECT_EQ(outcomes.finished(kOffline), HandOff::Yes) << "the splash closes, main shows";
  // Repeated so that later retries are shown to behave like the first. An attempt counts as
  // running from the start of the frontend load until its failure, not while the offline page
  // loads.
  for (int retry = 0; retry < 3; ++retry) {
    outcomes.started(kFrontend);
    EXPECT_TRUE(outcomes.attempt_running());
    outcomes.failed(LoadFailureClass::NoConnection);
    EXPECT_FALSE(outcomes.attempt_running());
    EXPECT_EQ(outcomes.finished(kOffline), HandOff::No);
    outcomes.started(kOffline);
    EXPECT_EQ(outcomes.finished(kOffline), HandOff::No);
    EXPECT_TRUE(outcomes.offline());
  }
  outcomes.started(kFrontend);
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes) << "a load like any other";
  EXPECT_FALSE(outcomes.offline());
}

TEST(HandOff, ACancelledRetryWhileOfflineDoesNotHandOff) {
  LoadOutcomes outcomes;
  // Brings the object into the offline state: the first discarded finish belongs to the failure,
  // the second to the offline page.
  outcomes.failed(LoadFailureClass::NoConnection);
  (void)outcomes.finished(kOffline);
  (void)outcomes.finished(kOffline);
  outcomes.started(kFrontend);
  // A superseded load neither ends the offline state nor hands off, so the offline page is still
  // taken to be showing.
  outcomes.failed(LoadFailureClass::Superseded);
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::No);
  EXPECT_TRUE(outcomes.offline());
}

// Unlike NoConnection, these failures leave no finish to be skipped: the very next one hands off.
TEST(HandOff, OtherFailuresAndHttpErrorsHandOffAsEveryFinishedLoad) {
  LoadOutcomes outcomes;
  outcomes.failed(LoadFailureClass::Other);
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes);
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes) << "an HTTP error page is a document";
  outcomes.failed(LoadFailureClass::Superseded);
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes) << "superseded while on line";
}

TEST(HandOff, AReloadAfterACrashRestoresWithoutHandingOffAgain) {
  LoadOutcomes outcomes;
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes);
  // The mark covers a single finish. The next one uses it up, and the one after that hands off
  // again.
  outcomes.restoring();
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::No);
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes) << "only the restoring load";
}

TEST(HandOff, RestoringTheOfflinePageLeavesTheNextFrontendLoadHandingOff) {
  LoadOutcomes outcomes;
  outcomes.failed(LoadFailureClass::NoConnection);
  (void)outcomes.finished(kOffline);
  EXPECT_EQ(outcomes.finished(kOffline), HandOff::Yes);
  outcomes.restoring();
  // The offline page's own finish uses up the restoring mark; if it stayed set, the frontend's
  // return on the next line would be swallowed.
  EXPECT_EQ(outcomes.finished(kOffline), HandOff::No);
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes);
}

TEST(HandOff, StoppedRespondingEndsWithTheNextFailureOrLoad) {
  LoadOutcomes outcomes;
  (void)outcomes.finished(kFrontend);
  // Stopping sets the offline state without any failed load, and stopped_responding tells the two
  // causes apart.
  outcomes.stopped();
  EXPECT_TRUE(outcomes.offline());
  EXPECT_TRUE(outcomes.stopped_responding());
  outcomes.failed(LoadFailureClass::NoConnection);
  EXPECT_FALSE(outcomes.stopped_responding()) << "now it is the network: retries resume";
  (void)outcomes.finished(kOffline);
  // Set a second time to cover the other way out: a finished frontend load clears the state and
  // hands off, with no failure in between.
  outcomes.stopped();
  EXPECT_EQ(outcomes.finished(kFrontend), HandOff::Yes);
  EXPECT_FALSE(outcomes.stopped_responding());
}

struct AddressCase {
  const char* name;
  OfflineReason reason;
  OfflineLayout layout;
  std::string retry;
  std::string expected;
};

// The retry address is percent-encoded as one query value: ":" becomes %3A, "/" becomes %2F and
// "&" becomes %26. In the "stopped" row a bare "&" would split the address into two parameters,
// and a bare "#" would cut it off. The compact row passes a retry address too, but expects it to
// be left out.
const AddressCase kAddresses[] = {
    {"network", OfflineReason::NoConnection, OfflineLayout::Full, "https://kevomusic.example",
     "offline.html?reason=network&retry=https%3A%2F%2Fkevomusic.example"},
    {"secure", OfflineReason::SecureConnection, OfflineLayout::Full, "http://127.0.0.1:8080",
     "offline.html?reason=secure&retry=http%3A%2F%2F127.0.0.1%3A8080"},
    {"stopped", OfflineReason::StoppedResponding, OfflineLayout::Full,
     "https://a.example/?x=1&y=2#z",
     "offline.html?reason=stopped&retry=https%3A%2F%2Fa.example%2F%3Fx%3D1%26y%3D2%23z"},
    {"compact_has_no_retry", OfflineReason::NoConnection, OfflineLayout::Compact,
     "https://kevomusic.example", "offline.html?reason=network&layout=compact"},
};

class OfflineAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(OfflineAddress, CarriesTheReasonAndTheEscapedRetryAddress) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(offline_page_address(c.reason, c.layout, c.retry), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, OfflineAddress, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::app
