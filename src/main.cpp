// KevoMusic Desktop: the process entry and the assembly of the shell.

#include <csignal>
#include <memory>

#include "app/lifecycle.h"
#include "app/placeholder_service.h"
#include "app/setup.h"
#include "app/startup_context.h"
#include "app/shell_context.h"
#include "controls/shortcut_service.h"
#include "controls/tray.h"
#include "desktop/autostart_service.h"
#include "desktop/single_instance_service.h"
#include "desktop/window_state_service.h"
#include "embedded/records.h"
#include "host/application.h"
#include "host/launch_info.h"

namespace {

using kevo::app::PlaceholderService;

void register_services(kevo::host::Application& app) {
  // The order is the start-up order. Single instance comes first, so a
  // second launch is handed over before anything else touches the desktop.
  app.add_service(
      std::make_unique<kevo::desktop::SingleInstanceService>(kevo::app::on_second_launch));
  // Size, position and maximised state; never the splash window.
  app.add_service(std::make_unique<kevo::desktop::WindowStateService>());
  app.add_service(std::make_unique<kevo::controls::ShortcutService>());
  app.add_service(std::make_unique<kevo::desktop::AutostartService>());
  app.add_service(std::make_unique<PlaceholderService>("updater"));          // updates not built yet
  app.add_service(std::make_unique<PlaceholderService>("process"));          // offered to no page
  app.add_service(std::make_unique<PlaceholderService>("dialog"));           // dialogs not built yet
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed pipe fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto launch = kevo::host::capture_launch_info(argc, argv);

  auto context = kevo::app::build_context_on_thread(kevo::app::make_shell_context);
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().text.c_str());
    return kevo::host::Application::kFatalStatus;
  }

  kevo::host::Application app(std::move(*context), std::move(launch));
  register_services(app);
  const auto& settings = kevo::embedded::settings_record();
  app.set_setup([shell_url = settings.shell_url](kevo::host::Application& a) {
    // The interactive update check is wired once the update flow exists.
    return kevo::app::set_up(
        a, kevo::app::SetupSteps{shell_url, {}, kevo::controls::tray_builder({})});
  });
  if (auto status = app.build()) return *status;
  return app.run();
}
