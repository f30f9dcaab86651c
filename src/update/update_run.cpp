#include "update/update_run.h"

#include <cstdio>

#include "update/update_dialogs.h"

namespace kevo::update {

void run_update(const RunSteps& steps, Interactive interactive) {
  const bool report = interactive == Interactive::Yes;
  auto updater = steps.prepare();
  if (!updater) {
    if (report) (void)steps.ask(check_failure_notice(updater.error()));
    return;
  }
  const auto check = [&] { return steps.check(*updater); };
  std::optional<Result<CheckOutcome>> checked;
  if (steps.check_gate == nullptr) {
    checked = check();
  } else {
    checked = steps.check_gate->run(report ? WhenBusy::Join : WhenBusy::Skip, check);
  }
  if (!checked) {
    std::fputs("kevo-desktop: an update check is running already; this silent check is skipped\n",
               stderr);
    return;
  }
  auto& outcome = *checked;
  if (!outcome) {
    if (report) (void)steps.ask(check_failure_notice(outcome.error()));
    return;
  }
  if (!outcome->has_value()) {
    if (report) (void)steps.ask(up_to_date_notice());
    return;
  }
  const AvailableUpdate& release = **outcome;
  if (!steps.ask(update_offer(release.version))) return;

  // Two runs answered Yes would otherwise write the same image at once. The
  // second waits here; when the first succeeds, it never gets the lock,
  // because the process ends in the restart.
  std::unique_lock lock(*steps.install_lock);
  auto installed = steps.install(*updater, release);
  if (!installed) {
    lock.unlock();
    if (steps.cancelled()) return;
    (void)steps.ask(install_failure_notice(installed.error()));
    return;
  }
  steps.restart();
}

}  // namespace kevo::update
