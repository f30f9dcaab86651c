/*
 * Binds the steps of an update run to the application and the update service, and starts the run
 * as a spawned task. check_for_updates finds the service, program_steps wraps it into callbacks,
 * and run_update receives them. A cancel flag made for the run links the install step, which can
 * set it, with the cancelled step, which reads it.
 */
#include "update/update_flow.h"

#include <atomic>
#include <memory>
#include "host/application.h"
#include "host/main_thread.h"
#include "host/message_dialog.h"

#include "update/download_progress_window.h"
#include "update/release_install.h"
#include "update/update_service.h"

namespace kevo::update {
namespace {

// Downloads and installs with the progress window up; its Cancel ends this
// installation only, the exit steps end every one.
Result<void> install_with_progress(UpdateService& service, std::atomic<bool>& user_cancelled,
                                   const Updater& updater, const AvailableUpdate& release) {
  // Declared first and so released last, once the progress window and the link to the service's
  // cancellation are gone.
  const auto running = service.running_work().track();
  // Shared with the window's Cancel, which may come after this returns.
  auto cancellation = std::make_shared<net::Cancellation>();
  const auto follows_exit = cancellation->follow(service.cancellation());
  DownloadProgressWindow progress(release.version, [cancellation, &user_cancelled] {
    // Set before the cancel, so that the flag already reads true when the download fails because
    // of it.
    user_cancelled = true;
    cancellation->cancel();
  });
  return download_and_install(
      updater, release,
      InstallControls{
          .cancellation = cancellation.get(),
          .on_chunk = [&progress](
                          std::size_t length,
                          std::optional<std::uint64_t> total) { progress.chunk(length, total); },
          .on_finished = [&progress] { progress.verifying(); },
      });
}

RunSteps program_steps(host::Application& app, UpdateService& service,
                       const std::shared_ptr<std::atomic<bool>>& user_cancelled) {
  return RunSteps{
      .prepare = [&service] { return service.prepare(); },
      .check =
          [&service](const Updater& updater) {
            const auto running = service.running_work().track();
            // The service's cancellation is passed directly, since the progress window and its
            // Cancel exist only during the install step.
            return check_for_release(updater.settings, updater.inputs, &service.cancellation());
          },
      .ask =
          [&app](const host::MessageRequest& request) {
            // Registered at start-up with the update service; without it
            // nothing can be asked, and nothing counts as a Yes.
            const auto* dialogs = app.service<host::DialogService>();
            return dialogs != nullptr && dialogs->ask(request);
          },
      .install =
          [&service, user_cancelled](const Updater& updater, const AvailableUpdate& release) {
            return install_with_progress(service, *user_cancelled, updater, release);
          },
      .restart = [&app] { app.restart(); },
      .install_lock = &service.install_lock(),
      .check_gate = &service.check_gate(),
      .cancelled =
          [&service, user_cancelled] {
            // Both are needed: the service's cancellation does not set the run's flag, and the
            // window's Cancel does not touch the service.
            return *user_cancelled || service.cancellation().cancelled();
          },
  };
}

}  // namespace

void check_for_updates(host::Application& app, Interactive interactive) {
  host::spawn_task([&app, interactive] {
    auto* service = app.service<UpdateService>();
    if (service == nullptr) return;
    // A fresh flag for each run keeps one run's Cancel from marking the next as cancelled.
    run_update(program_steps(app, *service, std::make_shared<std::atomic<bool>>(false)),
               interactive);
  });
}

}  // namespace kevo::update
