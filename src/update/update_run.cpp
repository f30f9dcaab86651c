#include "update/update_run.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace kevo::update {
namespace {

using host::MessageButtons;
using host::MessageKind;
using host::MessageRequest;

// The flow's four dialogs, with their exact texts: the offer (Yes/No), the
// up-to-date notice, and the two failure notices (errors, OK).

// The failure's own text follows the prefix directly.
MessageRequest failure_notice(std::string_view prefix, const Error& failure) {
  return MessageRequest{
      .title = "KevoMusic",
      .message = std::string(prefix) + failure.text,
      .kind = MessageKind::Error,
      .buttons = MessageButtons::Ok,
  };
}

MessageRequest update_offer(const Version& version) {
  return MessageRequest{
      .title = "Обновление KevoMusic",
      .message =
          "Доступна новая версия " + version.text() + ". Установить и перезапустить KevoMusic?",
      .kind = MessageKind::Info,
      .buttons = MessageButtons::YesNo,
  };
}

MessageRequest up_to_date_notice() {
  return MessageRequest{
      .title = "KevoMusic",
      .message = "У вас последняя версия KevoMusic.",
      .kind = MessageKind::Info,
      .buttons = MessageButtons::Ok,
  };
}

MessageRequest check_failure_notice(const Error& failure) {
  return failure_notice("Не удалось проверить обновления: ", failure);
}

MessageRequest install_failure_notice(const Error& failure) {
  return failure_notice("Не удалось установить обновление: ", failure);
}

}  // namespace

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
