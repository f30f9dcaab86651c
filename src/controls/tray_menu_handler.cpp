#include "controls/tray_menu_handler.h"

#include "app/lifecycle.h"
#include "app/windows.h"
#include "controls/tray_menu.h"
#include "desktop/autostart_service.h"
#include "host/application.h"
#include "host/page_bridge.h"

namespace kevo::controls {

TrayMenuHandler::TrayMenuHandler(host::Application& app, CheckUpdates check_updates,
                                 std::shared_ptr<CheckMark> mini_player,
                                 std::shared_ptr<CheckMark> autostart)
    : app_(app),
      check_updates_(std::move(check_updates)),
      mini_player_(std::move(mini_player)),
      autostart_(std::move(autostart)) {}

bool TrayMenuHandler::ignores_activation(std::string_view id) const {
  if (id == kMiniPlayerId) return mini_player_->changing();
  if (id == kAutostartId) return autostart_->changing();
  return false;
}

void TrayMenuHandler::handle(std::string_view id) {
  // The toolkit has already flipped an activated check entry; the marks
  // change only as decided below.
  mini_player_->restore();
  autostart_->restore();
  auto main = app_.window(app::kMain);
  if (!main) return;
  const TrayCommand command = command_for(id);
  switch (command.action) {
    case TrayAction::ShowMain:
      app::show_and_focus(*main);
      break;
    case TrayAction::CallBridge:
      host::bridge::call_bridge(*main, command.bridge_method);
      break;
    case TrayAction::ToggleMiniPlayer:
      toggle_mini_player();
      break;
    case TrayAction::ToggleAutostart:
      toggle_autostart();
      break;
    case TrayAction::CheckUpdates:
      if (check_updates_) check_updates_(app_);
      break;
    case TrayAction::Quit:
      app_.exit(0);
      break;
    case TrayAction::None:
      break;
  }
}

void TrayMenuHandler::toggle_mini_player() {
  auto mini = app_.window(app::kMiniPlayer);
  if (!mini) return;
  switch (mini_player_step(mini->is_visible())) {
    case MiniPlayerStep::HideAndClear:
      (void)mini->hide();
      mini_player_->set(false);
      break;
    case MiniPlayerStep::ShowAndSet:
      // Shown without the focus: the player stays out of the user's typing.
      (void)mini->show();
      mini_player_->set(true);
      break;
  }
}

void TrayMenuHandler::toggle_autostart() {
  auto* service = app_.service<desktop::AutostartService>();
  if (!service) return;
  const AutostartSwitch to = autostart_switch(service->is_enabled());
  const auto switched = to == AutostartSwitch::Disable ? service->disable() : service->enable();
  // A failed switch leaves the mark as it was.
  if (switched) autostart_->set(autostart_mark_after(to));
}

void TrayMenuHandler::handle_icon_click(IconClick click) {
  if (!shows_main(click)) return;
  if (auto main = app_.window(app::kMain)) app::show_and_focus(*main);
}

}  // namespace kevo::controls
