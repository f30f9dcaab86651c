#pragma once

#include <functional>
#include <mutex>

#include "base/result.h"
#include "host/message_request.h"
#include "update/check_gate.h"
#include "update/update_check.h"
#include "update/updater.h"

namespace kevo::update {

// Whether the user asked for this check (the tray) or it runs on its own
// after a page load. Only what is reported differs.
enum class Interactive { No, Yes };

// The steps one run is made of. The program wires them to the update
// service, the dialog service and the application; tests give their own.
struct RunSteps {
  std::function<Result<Updater>()> prepare;
  std::function<Result<CheckOutcome>(const Updater&)> check;
  // Shows a dialog and waits for the answer: true only for OK or Yes.
  std::function<bool(const host::MessageRequest&)> ask;
  // Download, verification and installation of the release.
  std::function<Result<void>(const Updater&, const AvailableUpdate&)> install;
  // Exit steps, then the program starts again; never returns in the program.
  std::function<void()> restart;
  // Only one installation at a time: taken before the download and kept
  // through the restart.
  std::mutex* install_lock = nullptr;
  // Only one check at a time; none: every run checks on its own.
  CheckGate* check_gate = nullptr;
  // True once the installation was ended on purpose (Cancel, or the exit
  // steps): its failure is then nobody's news.
  std::function<bool()> cancelled = [] { return false; };
};

// One run of the update flow, on a worker thread:
//  - a check is running already: a silent run is skipped (and says so on
//    standard error), an interactive one shows that check's outcome;
//  - preparing or checking fails: the check-failure notice, interactive only;
//  - no newer release: the up-to-date notice, interactive only;
//  - a newer release: the offer, in both modes; anything but Yes ends the run;
//  - Yes: install under the lock; a failure shows the install-failure notice
//    in both modes (not after a cancel), success restarts the program.
// Nothing is remembered between runs, and runs are not serialised except for
// the installation: two offers may be open at once.
void run_update(const RunSteps& steps, Interactive interactive);

}  // namespace kevo::update
