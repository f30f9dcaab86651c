/*
 * Drives run_update with scripted steps in place of real checks, dialogs, installation and
 * restart, and judges it by the journal those steps write. A table covers single runs: silent and
 * interactive, with failures, refusals and a cancellation. Further tests let two runs overlap
 * while sharing an install lock or a check gate, and hold them at chosen points with latches so
 * that the order of events can be examined. Latches, journals and locks live on the test's stack,
 * so a test opens what its runs wait on and joins its threads before it returns.
 */
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace kevo::update {
namespace {

using host::MessageButtons;
using host::MessageKind;
using host::MessageRequest;

// Flattens a dialog to one line so that journals compare as plain strings: an Error titled
// KevoMusic with message "X" and an Ok button becomes "error [KevoMusic] X (ok)". A kind other
// than Error or Warning reads as "info".
std::string describe(const MessageRequest& request) {
  const char* kind = request.kind == MessageKind::Error     ? "error"
                     : request.kind == MessageKind::Warning ? "warning"
                                                            : "info";
  const char* buttons = request.buttons == MessageButtons::YesNo ? "yes/no"
                        : request.buttons == MessageButtons::Ok  ? "ok"
                                                                 : "other";
  return std::string(kind) + " [" + request.title + "] " + request.message + " (" + buttons + ")";
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// A text that does not parse marks the test failed and yields a default Version.
Version version(const std::string& text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

// The current version is fixed at 1.55.1 whatever the release is. The row releasing
// 1.55.1-rc.1+build.007, which ranks below it, still expects an offer: the run takes the check
// step's word that a release is newer.
AvailableUpdate release(const std::string& text) {
  AvailableUpdate update;
  update.version = version(text);
  update.current_version = version("1.55.1");
  return update;
}

const std::string kOffer =
    "info [Обновление KevoMusic] Доступна новая версия 1.56.0. Установить и перезапустить "
    "KevoMusic? (yes/no)";
// The backquotes belong to the failure text, and the notice is expected to carry them unchanged.
const std::string k404 = "`Download request failed with status: 404 Not Found`";

// One scripted run and the journal it must leave. Fields left out mean that the step succeeds,
// that no release is found, that the offer is declined and that nothing was cancelled, so a row
// names just what differs.
struct RunCase {
  std::string name;
  Interactive interactive;
  // When set, prepare fails with this text; the text then appears in the notice of an interactive
  // run.
  std::optional<std::string> prepare_failure = {};
  // The check's answer: a failure text, no newer release, or a release.
  std::optional<std::string> check_failure = {};
  std::optional<std::string> released = {};  // version of the release found, if any
  bool answer_yes = false;                   // the answer to the offer
  std::optional<std::string> install_failure = {};
  bool cancelled = false;  // the installation was ended by Cancel or the exit steps
  // Everything the run did, in order: dialogs, "install <version>", "restart".
  std::vector<std::string> journal = {};

  // Makes gtest print the row's name instead of the raw bytes of the struct.
  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class RunTable : public testing::TestWithParam<RunCase> {};

TEST_P(RunTable, ShowsTheDialogsOfTheOutcomeAndInstallsOnlyAfterYes) {
  const RunCase& c = GetParam();
  std::vector<std::string> journal;
  std::mutex lock;
  // The steps hold references to the row, the journal and the lock, all of which outlive the
  // run_update call below. Nothing competes for the lock here, since the run has this thread to
  // itself.
  const RunSteps steps{
      .prepare = [&]() -> Result<Updater> {
        if (c.prepare_failure) return fail(*c.prepare_failure);
        return Updater{};
      },
      .check = [&](const Updater&) -> Result<CheckOutcome> {
        if (c.check_failure) return fail(*c.check_failure);
        // An empty outcome stands for "up to date"; it is a success, unlike the failure above.
        if (!c.released) return CheckOutcome{};
        return CheckOutcome{release(*c.released)};
      },
      .ask =
          [&](const MessageRequest& request) {
            // Recorded before answering, so a declined offer is in the journal too.
            journal.push_back(describe(request));
            // Yes to the offer as the row says; notices are only ever OK'd.
            return request.buttons == MessageButtons::YesNo ? c.answer_yes : true;
          },
      .install = [&](const Updater&, const AvailableUpdate& update) -> Result<void> {
        // Recorded before the scripted failure, so a failed installation leaves "install 1.56.0"
        // followed by its error notice, and a cancelled one leaves "install 1.56.0" with nothing
        // after it.
        journal.push_back("install " + update.version.text());
        if (c.install_failure) return fail(*c.install_failure);
        return {};
      },
      .restart = [&] { journal.push_back("restart"); },
      .install_lock = &lock,
      .cancelled = [&] { return c.cancelled; },
  };
  run_update(steps, c.interactive);
  // The whole sequence is compared, so an extra, missing or misplaced dialog fails the row, as
  // does a restart after a failed installation.
  EXPECT_EQ(journal, c.journal);
}

// Silent and interactive rows come in pairs: failures to prepare or check, and being up to date,
// show a notice in interactive runs alone, while the offer and an installation failure show in
// both. The row names become gtest test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    UpdateRun, RunTable,
    testing::Values(
        RunCase{.name = "SilentPrepareFailureShowsNothing",
                .interactive = Interactive::No,
                .prepare_failure = "Updater does not have any endpoints set.",
                .journal = {}},
        RunCase{.name = "InteractivePrepareFailureShowsTheCheckFailure",
                .interactive = Interactive::Yes,
                .prepare_failure = "Updater does not have any endpoints set.",
                .journal = {"error [KevoMusic] Не удалось проверить обновления: Updater does not "
                            "have any endpoints set. (ok)"}},
        RunCase{.name = "SilentCheckFailureShowsNothing",
                .interactive = Interactive::No,
                .check_failure = "error sending request for url (https://h/latest.json)",
                .journal = {}},
        RunCase{.name = "InteractiveCheckFailureShowsItsText",
                .interactive = Interactive::Yes,
                .check_failure = "error sending request for url (https://h/latest.json)",
                .journal = {"error [KevoMusic] Не удалось проверить обновления: error sending "
                            "request for url (https://h/latest.json) (ok)"}},
        RunCase{
            .name = "SilentUpToDateShowsNothing", .interactive = Interactive::No, .journal = {}},
        RunCase{.name = "InteractiveUpToDateSaysSo",
                .interactive = Interactive::Yes,
                .journal = {"info [KevoMusic] У вас последняя версия KevoMusic. (ok)"}},
        RunCase{.name = "SilentOfferAnsweredNoEnds",
                .interactive = Interactive::No,
                .released = "1.56.0",
                .journal = {kOffer}},
        RunCase{.name = "InteractiveOfferAnsweredNoEnds",
                .interactive = Interactive::Yes,
                .released = "1.56.0",
                .journal = {kOffer}},
        RunCase{.name = "SilentOfferAnsweredYesInstallsAndRestarts",
                .interactive = Interactive::No,
                .released = "1.56.0",
                .answer_yes = true,
                .journal = {kOffer, "install 1.56.0", "restart"}},
        RunCase{.name = "InteractiveOfferAnsweredYesInstallsAndRestarts",
                .interactive = Interactive::Yes,
                .released = "1.56.0",
                .answer_yes = true,
                .journal = {kOffer, "install 1.56.0", "restart"}},
        RunCase{
            .name = "SilentInstallFailureIsShownAndNothingRestarts",
            .interactive = Interactive::No,
            .released = "1.56.0",
            .answer_yes = true,
            .install_failure = k404,
            .journal = {kOffer, "install 1.56.0",
                        "error [KevoMusic] Не удалось установить обновление: " + k404 + " (ok)"}},
        RunCase{.name = "InteractiveInstallFailureIsShownAndNothingRestarts",
                .interactive = Interactive::Yes,
                .released = "1.56.0",
                .answer_yes = true,
                .install_failure = "The signature verification failed",
                .journal = {kOffer, "install 1.56.0",
                            "error [KevoMusic] Не удалось установить обновление: The signature "
                            "verification failed (ok)"}},
        RunCase{.name = "CancelledInstallationShowsNoNotice",
                .interactive = Interactive::Yes,
                .released = "1.56.0",
                .answer_yes = true,
                .install_failure = "request cancelled for url (https://h/KevoMusic.AppImage)",
                .cancelled = true,
                .journal = {kOffer, "install 1.56.0"}},
        RunCase{.name = "OfferShowsTheCanonicalVersionWithBuildMetadata",
                .interactive = Interactive::No,
                .released = "1.55.1-rc.1+build.007",
                .journal = {"info [Обновление KevoMusic] Доступна новая версия "
                            "1.55.1-rc.1+build.007. Установить и перезапустить KevoMusic? "
                            "(yes/no)"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// A latch the test opens from its own thread.
class Gate {
 public:
  // There is no way to close it again: once open, later waits return at once, which lets a test
  // open a gate before the run reaches it.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers both a gate opened earlier and a spurious wakeup.
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What two concurrent runs did, in the order it happened.
class Journal {
 public:
  // Wakes waiters on every entry; each looks for its own text again and goes back to sleep if it
  // is not there.
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  // Waits (bounded) until `entry` was added.
  bool wait_for(const std::string& entry) {
    // Returns false after ten seconds, so a run that never gets there fails an expectation and
    // does not block at this point.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return has(entry); });
  }
  bool contains(const std::string& entry) {
    std::lock_guard lock(mutex_);
    return has(entry);
  }
  // Returns a copy, which the caller can search without the mutex while runs may still be adding
  // entries.
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  // The caller must hold mutex_. It is not taken here because std::mutex is not recursive and the
  // public methods already own it.
  bool has(const std::string& entry) const {
    return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// The points at which a test can hold one run. Set install_succeeds before the run's thread
// starts, as it is a plain bool read from that thread.
struct RunControl {
  Gate answer;        // the offer is answered Yes when this opens
  Gate install_done;  // the installation ends when this opens
  Gate restart_done;  // stands in for the process ending
  bool install_succeeds = true;
};

// Steps for a run that always finds 1.56.0 and answers Yes once allowed to. Journal entries are
// prefixed with `run` to tell the two runs apart. `run` is captured by copy, while control,
// journal and lock are captured by reference and must outlive the run. No check_gate is given, so
// both runs can check at the same time.
RunSteps concurrent_steps(const std::string& run, RunControl& control, Journal& journal,
                          std::mutex& lock) {
  return RunSteps{
      .prepare = [] { return Result<Updater>(Updater{}); },
      .check = [](const Updater&) { return Result<CheckOutcome>(CheckOutcome{release("1.56.0")}); },
      .ask =
          [&, run](const MessageRequest& request) {
            // A notice is acknowledged at once and must not wait on the answer gate, which is
            // meant for the offer.
            if (request.buttons != MessageButtons::YesNo) {
              journal.add(run + " notice");
              return true;
            }
            journal.add(run + " offer");
            // The offer is journalled before this wait, so seeing "a offer" means that the dialog
            // of run a is open and still unanswered.
            control.answer.wait();
            return true;
          },
      .install = [&, run](const Updater&, const AvailableUpdate&) -> Result<void> {
        journal.add(run + " install");
        control.install_done.wait();
        if (!control.install_succeeds) return fail("The signature verification failed");
        return {};
      },
      .restart =
          [&, run] {
            // Blocks after journalling, so a test can examine what the other run does while this
            // one is still restarting.
            journal.add(run + " restart");
            control.restart_done.wait();
          },
      .install_lock = &lock,
  };
}

// A negative wait: long enough for a run that was not held back to get
// there, so a missing lock shows up as a failure, never as a false pass.
void give_time() {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The install lock is to be taken after the Yes, not around the dialog, and given up when an
// installation fails. Run a is made to fail, so b can go on to install and restart.
TEST(UpdateRunLock, TwoOffersMayBeOpenButASecondYesWaitsForTheFirstInstallation) {
  std::mutex lock;
  Journal journal;
  RunControl first, second;
  first.install_succeeds = false;
  std::thread a([&] { run_update(concurrent_steps("a", first, journal, lock), Interactive::No); });
  std::thread b([&] { run_update(concurrent_steps("b", second, journal, lock), Interactive::No); });
  EXPECT_TRUE(journal.wait_for("a offer"));
  EXPECT_TRUE(journal.wait_for("b offer")) << "both offers are open at the same time";

  // Run a must be seen installing before b is answered; otherwise either of them could get the
  // lock first.
  first.answer.open();
  EXPECT_TRUE(journal.wait_for("a install"));
  second.answer.open();
  give_time();
  EXPECT_FALSE(journal.contains("b install")) << "the second Yes waits for the first install";

  // The first installation fails: the lock is given up before its notice.
  first.install_done.open();
  // Opened ahead of time, so that b runs through to its end once it obtains the lock.
  second.install_done.open();
  second.restart_done.open();
  a.join();
  b.join();
  const auto entries = journal.entries();
  // The iterators point into one snapshot, so a smaller one means an earlier event and end() means
  // that the event never happened.
  const auto at = [&](const std::string& e) {
    return std::find(entries.begin(), entries.end(), e);
  };
  EXPECT_LT(at("a install"), at("b install"));
  EXPECT_NE(at("a notice"), entries.end());
  EXPECT_EQ(at("a restart"), entries.end());
  EXPECT_NE(at("b restart"), entries.end());
}

// After a successful installation the lock must stay held through the restart step. Otherwise a
// second run could install in the short time before the process ends.
TEST(UpdateRunLock, ASecondYesNeverInstallsWhileTheFirstRestarts) {
  std::mutex lock;
  Journal journal;
  RunControl first, second;
  // With both gates open from the start, run a goes straight through to its restart and stops
  // there.
  first.answer.open();
  first.install_done.open();
  std::thread a([&] { run_update(concurrent_steps("a", first, journal, lock), Interactive::No); });
  EXPECT_TRUE(journal.wait_for("a restart"));

  // Every gate of b is open before it starts, so the install lock is what can hold it back after
  // its offer.
  second.answer.open();
  second.install_done.open();
  second.restart_done.open();
  std::thread b(
      [&] { run_update(concurrent_steps("b", second, journal, lock), Interactive::Yes); });
  EXPECT_TRUE(journal.wait_for("b offer"));
  give_time();
  EXPECT_FALSE(journal.contains("b install"))
      << "the process ends in the first restart; the second run waits until then";

  // In the program the restart never returns; here it does, to end the test.
  first.restart_done.open();
  // Once the restart of a returns, b can go on through its open gates, and both threads can be
  // joined.
  a.join();
  b.join();
}

// Only one check at a time: every page load starts a silent check, and a
// slow host must not collect one pending request per reload.
RunSteps gated_steps(const std::string& run, Gate& check_done, Journal& journal, CheckGate& gate,
                     std::mutex& lock) {
  // The check finds nothing newer, so these runs never reach an offer. A run that checks for
  // itself journals "<run> checks" and then stays in the check until check_done opens.
  return RunSteps{
      .prepare = [] { return Result<Updater>(Updater{}); },
      .check =
          [&, run](const Updater&) {
            journal.add(run + " checks");
            check_done.wait();
            return Result<CheckOutcome>(CheckOutcome{});
          },
      .ask =
          [&, run](const MessageRequest& request) {
            journal.add(run + " " + describe(request));
            return false;
          },
      .install = [](const Updater&, const AvailableUpdate&) -> Result<void> { return {}; },
      .restart = [] {},
      .install_lock = &lock,
      .check_gate = &gate,
  };
}

// A silent run that finds the gate taken is expected to return without checking, and the gate must
// be free again once the first check ends.
TEST(UpdateRunCheckGate, SilentCheckWhileOneRunsIsSkipped) {
  CheckGate gate;
  std::mutex lock;
  Journal journal;
  Gate first_done, second_done;
  std::thread a(
      [&] { run_update(gated_steps("a", first_done, journal, gate, lock), Interactive::No); });
  EXPECT_TRUE(journal.wait_for("a checks"));
  // Opened first, so that if b did check, the expectation below would fail instead of the test
  // hanging here. The later run c uses the same open gate.
  second_done.open();
  // Runs on this thread and returns at once: nothing to wait for.
  run_update(gated_steps("b", second_done, journal, gate, lock), Interactive::No);
  EXPECT_FALSE(journal.contains("b checks"));
  first_done.open();
  a.join();

  // Once the first check is over, a new one runs again.
  run_update(gated_steps("c", second_done, journal, gate, lock), Interactive::No);
  EXPECT_TRUE(journal.contains("c checks"));
}

// An interactive run must answer its user even when a silent check is already under way, so it is
// expected to reuse that check's outcome instead of starting its own.
TEST(UpdateRunCheckGate, InteractiveCheckWaitsForTheRunningOneAndShowsItsOutcome) {
  CheckGate gate;
  std::mutex lock;
  Journal journal;
  // `never` stays closed: b can finish just by taking over the outcome of a, not by checking
  // itself.
  Gate first_done, never;
  std::thread a(
      [&] { run_update(gated_steps("a", first_done, journal, gate, lock), Interactive::No); });
  EXPECT_TRUE(journal.wait_for("a checks"));
  std::thread b(
      [&] { run_update(gated_steps("b", never, journal, gate, lock), Interactive::Yes); });
  give_time();
  // The single entry is "a checks".
  EXPECT_TRUE(journal.entries().size() == 1u) << "b waits without checking or showing anything";
  first_done.open();
  // Run a is silent and shows nothing for the same outcome, so the prefix b matters here.
  const std::string up_to_date = "b info [KevoMusic] У вас последняя версия KevoMusic. (ok)";
  EXPECT_TRUE(journal.wait_for(up_to_date));
  a.join();
  b.join();
  EXPECT_FALSE(journal.contains("b checks"));
}

}  // namespace
}  // namespace kevo::update
