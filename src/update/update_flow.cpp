#include "update/update_flow.h"

#include "host/application.h"
#include "host/task_runner.h"
#include "update/dialog_service.h"
#include "update/release_install.h"

namespace kevo::update {
namespace {

RunSteps program_steps(host::Application& app, UpdateService& service) {
  return RunSteps{
      .prepare = [&service] { return service.prepare(); },
      .check =
          [&service](const Updater& updater) {
            const auto running = service.running_work().track();
            return check_for_release(updater.settings, updater.inputs, &service.cancellation());
          },
      .ask =
          [&app](const host::MessageRequest& request) {
            // Registered at start-up with the update service; without it
            // nothing can be asked, and nothing counts as a Yes.
            const auto* dialogs = app.service<DialogService>();
            return dialogs != nullptr && dialogs->ask(request);
          },
      .install =
          [&service](const Updater& updater, const AvailableUpdate& release) {
            const auto running = service.running_work().track();
            return download_and_install(updater, release,
                                        InstallControls{.cancellation = &service.cancellation()});
          },
      .restart = [&app] { app.restart(); },
      .install_lock = &service.install_lock(),
      .check_gate = &service.check_gate(),
      .cancelled = [&service] { return service.cancellation().cancelled(); },
  };
}

}  // namespace

void check_for_updates(host::Application& app, Interactive interactive) {
  host::spawn_task([&app, interactive] {
    auto* service = app.service<UpdateService>();
    if (service == nullptr) return;
    run_update(program_steps(app, *service), interactive);
  });
}

}  // namespace kevo::update
