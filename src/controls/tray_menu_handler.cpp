/*
 * Carries a tray menu activation from its entry id to the real windows, check marks and links. The
 * handler first undoes the toolkit's flip of both marks, then builds a short-lived adapter that
 * holds only references, apart from the mini-player it looks up, and lets activate_entry choose
 * the calls. A mark then changes only if that choice sets it.
 */
#include "controls/tray_menu_handler.h"

#include <gtk/gtk.h>

#include "controls/tray_rules.h"
#include "host/application.h"
#include "host/page_bridge.h"
#include "host/window.h"

namespace kevo::controls {

CheckMark::CheckMark(GtkCheckMenuItem* item, bool marked)
    : item_(host::GObjectPtr<GtkCheckMenuItem>::ref(item)), marked_(marked) {
  restore();
}

void CheckMark::set(bool marked) {
  marked_ = marked;
  // GTK activates the entry inside the call below when the state differs, so the flag has to be up
  // before it and down right after.
  changing_ = true;
  gtk_check_menu_item_set_active(item_.get(), marked ? TRUE : FALSE);
  changing_ = false;
}

namespace {

// The entries' targets over the real windows, the marks and the links.
class ShellTargets final : public TrayTargets {
 public:
  ShellTargets(host::Application& app, const TrayLinks& links, host::Window& main,
               CheckMark& mini_mark, CheckMark& autostart_mark)
      : app_(app),
        links_(links),
        main_(main),
        mini_mark_(mini_mark),
        autostart_mark_(autostart_mark) {}

  void show_main() override {
    if (links_.show_and_focus) links_.show_and_focus(main_);
  }
  void call_bridge(std::string_view method) override { host::bridge::call_bridge(main_, method); }
  bool has_mini_player() override {
    // Keeps the window alive for this activation. The calls below use the pointer unchecked, so
    // this must have answered true first.
    mini_ = app_.window(links_.mini_player_label);
    return mini_ != nullptr;
  }
  Result<bool> mini_player_visible() override { return mini_->is_visible(); }
  void show_mini_player() override { mini_->show(); }
  void hide_mini_player() override { mini_->hide(); }
  void mark_mini_player(bool shown) override { mini_mark_.set(shown); }
  bool autostart_enabled() override {
    // An unset link reads as off: the toggle then asks to enable, switch_autostart fails, and the
    // mark stays put.
    return links_.autostart_enabled && links_.autostart_enabled(app_);
  }
  Result<> switch_autostart(bool enable) override {
    if (!links_.switch_autostart) return fail("launch at login is not available");
    return links_.switch_autostart(app_, enable);
  }
  void mark_autostart(bool enabled) override { autostart_mark_.set(enabled); }
  void check_updates() override {
    if (links_.check_updates) links_.check_updates(app_);
  }
  void quit() override { app_.exit(0); }

 private:
  host::Application& app_;
  const TrayLinks& links_;
  host::Window& main_;
  std::shared_ptr<host::Window> mini_;
  CheckMark& mini_mark_;
  CheckMark& autostart_mark_;
};

}  // namespace

TrayMenuHandler::TrayMenuHandler(host::Application& app, std::shared_ptr<const TrayLinks> links,
                                 std::shared_ptr<CheckMark> mini_player,
                                 std::shared_ptr<CheckMark> autostart)
    : app_(app),
      links_(std::move(links)),
      mini_player_(std::move(mini_player)),
      autostart_(std::move(autostart)) {}

// Ask while the activation signal is being delivered; once `set` returns, the answer is false
// again.
bool TrayMenuHandler::ignores_activation(std::string_view id) const {
  if (id == kMiniPlayerId) return mini_player_->changing();
  if (id == kAutostartId) return autostart_->changing();
  return false;
}

void TrayMenuHandler::handle(std::string_view id) {
  // The toolkit has already flipped an activated check entry; the marks
  // change only as decided by the activation.
  mini_player_->restore();
  autostart_->restore();
  // With the mini-player hidden, a click flips its mark on, the restore turns it off, and showing
  // the window sets it on.
  auto main = app_.window(links_->main_label);
  if (!main) return;
  ShellTargets targets(app_, *links_, *main, *mini_player_, *autostart_);
  activate_entry(id, targets);
}

}  // namespace kevo::controls
