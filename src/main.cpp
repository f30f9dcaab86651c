// KevoMusic Desktop: the process entry and the assembly of the shell.

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "app/launch_handler.h"
#include "app/lifecycle.h"
#include "app/setup.h"
#include "app/startup.h"
#include "app/windows.h"
#include "controls/shortcut_service.h"
#include "controls/tray.h"
#include "desktop/autostart_service.h"
#include "desktop/single_instance_service.h"
#include "desktop/window_state_service.h"
#include "embedded/asset_resolver.h"
#include "embedded/permission_gate.h"
#include "embedded/records.h"
#include "host/application.h"
#include "host/launch_info.h"
#include "host/main_thread.h"
#include "host/message_dialog.h"
#include "host/service.h"
#include "player/player_service.h"
#include "update/certificate_environment.h"
#include "update/update_flow.h"
#include "update/update_service.h"

namespace {

// The application context from the compiled-in records: identity, the
// default icon and the built-in page scheme. Runs on the start-up thread.
kevo::host::Context make_shell_context() {
  const auto& settings = kevo::embedded::settings_record();
  kevo::host::Context context;
  context.product_name = settings.product_name;
  context.version = settings.version;
  context.identifier = settings.identifier;
  context.scheme = std::string(kevo::embedded::kAssetScheme);
  const auto& icon = settings.default_window_icon;
  context.default_icon = kevo::host::Image{icon.width, icon.height, icon.rgba};
  context.scheme_handler = [](const std::string& request_uri, const std::string& initiator_uri) {
    auto answer = kevo::embedded::answer_asset_request(request_uri, initiator_uri);
    kevo::host::SchemeResponse response{
        answer.status, std::move(answer.content_type), {}, std::move(answer.body)};
    if (!answer.allow_origin.empty()) {
      response.headers.emplace_back("Access-Control-Allow-Origin", std::move(answer.allow_origin));
    }
    return response;
  };
  context.command_gate = kevo::embedded::page_command_gate();
  return context;
}

// The process service: exit and restart as page commands. No page is granted
// them, and the program's own code asks the application directly, so the
// service only holds its place in the start-up order.
class ProcessService final : public kevo::host::Service {
 public:
  [[nodiscard]] std::string_view name() const override { return "process"; }
};

// Play-pause, next and previous from the command line go where the
// desktop's media controls go: to the page's handlers, or the bridge.
void playback_action(kevo::host::Application& app, kevo::app::LaunchAction action) {
  using kevo::player::Method;
  const Method method = action == kevo::app::LaunchAction::Next       ? Method::Next
                        : action == kevo::app::LaunchAction::Previous ? Method::Previous
                                                                      : Method::PlayPause;
  kevo::host::post_to_main([&app, method] {
    if (auto* player = app.service<kevo::player::PlayerService>()) player->control(method);
  });
}

// An action given to the first launch waits for the page.
std::optional<kevo::app::LaunchAction> pending_action;

void register_services(kevo::host::Application& app) {
  // The order is the start-up order. Single instance comes first, so a
  // second launch is handed over before anything else touches the desktop.
  app.add_service(std::make_unique<kevo::desktop::SingleInstanceService>(
      kevo::app::second_launch_handler(playback_action)));
  // Size, position and maximised state; never the splash window.
  app.add_service(std::make_unique<kevo::desktop::WindowStateService>());
  app.add_service(std::make_unique<kevo::controls::ShortcutService>(
      kevo::controls::ShortcutTargets{std::string(kevo::app::kMain), kevo::app::show_and_focus}));
  app.add_service(std::make_unique<kevo::desktop::AutostartService>());
  app.add_service(std::make_unique<kevo::player::PlayerService>(kevo::player::PlayerSettings{
      std::string(kevo::app::kMain), kevo::embedded::settings_record().shell_url,
      kevo::embedded::settings_record().product_name,
      [](kevo::host::Application& a) {
        if (auto main = a.window(kevo::app::kMain)) kevo::app::show_and_focus(*main);
      },
      // The tray's quit: the exit steps run.
      [](kevo::host::Application& a) { a.exit(0); }}));
  const auto& settings = kevo::embedded::settings_record();
  // The endpoints and the public key come from the settings record; a
  // non-https endpoint stops start-up here.
  app.add_service(std::make_unique<kevo::update::UpdateService>(kevo::update::UpdateServiceSettings{
      kevo::embedded::plugin_settings(settings, kevo::update::UpdateService::kName),
      settings.version, settings.bundle_type, settings.update_max_bytes}));
  app.add_service(std::make_unique<ProcessService>());  // offered to no page
  app.add_service(std::make_unique<kevo::host::DialogService>());
}

// Silent after every finished load of main; interactive from the tray.
void check_after_page_load(kevo::host::Application& app) {
  kevo::update::check_for_updates(app, kevo::update::Interactive::No);
  if (pending_action) {
    kevo::app::perform_launch_action(app, *std::exchange(pending_action, std::nullopt),
                                     playback_action);
  }
}

void check_from_tray(kevo::host::Application& app) {
  kevo::update::check_for_updates(app, kevo::update::Interactive::Yes);
}

// The tray's ways into the windows, the launch-at-login entry and the update
// check.
kevo::controls::TrayLinks tray_links() {
  using kevo::desktop::AutostartService;
  return kevo::controls::TrayLinks{
      .main_label = std::string(kevo::app::kMain),
      .mini_player_label = std::string(kevo::app::kMiniPlayer),
      .show_and_focus = kevo::app::show_and_focus,
      .hide_or_exit_on_close = kevo::app::hide_or_exit_on_close,
      .hide_and_clear_mark_on_close = kevo::app::hide_and_clear_mark_on_close,
      .autostart_enabled =
          [](kevo::host::Application& app) {
            const auto* service = app.service<AutostartService>();
            return service && service->is_enabled();
          },
      .switch_autostart = [](kevo::host::Application& app, bool enable) -> kevo::Result<> {
        const auto* service = app.service<AutostartService>();
        if (!service) return kevo::fail("launch at login is not available");
        return enable ? service->enable() : service->disable();
      },
      .check_updates = check_from_tray,
  };
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed pipe fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The environment is written only here, and the update client and restarted
  // programs read the store from it. Threads of the libraries may already run,
  // so the new variables arrive as one new block that no reader can see freed.
  kevo::update::ensure_certificate_environment();
  auto launch = kevo::host::capture_launch_info(argc, argv);
  switch (const auto action = kevo::app::launch_action(launch.argv)) {
    case kevo::app::LaunchAction::Help:
      std::fputs(kevo::app::launch_help().data(), stdout);
      return 0;
    case kevo::app::LaunchAction::None:
      break;
    default:
      pending_action = action;
  }

  auto context = kevo::app::build_context_on_thread(make_shell_context);
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().text.c_str());
    return kevo::host::Application::kFatalStatus;
  }

  kevo::host::Application app(std::move(*context), std::move(launch));
  register_services(app);
  const auto& settings = kevo::embedded::settings_record();
  app.set_setup([shell_url = settings.shell_url](kevo::host::Application& a) {
    return kevo::app::set_up(a, kevo::app::SetupSteps{shell_url, check_after_page_load,
                                                      kevo::controls::tray_builder(tray_links())});
  });
  if (auto status = app.build()) return *status;
  return app.run();
}
