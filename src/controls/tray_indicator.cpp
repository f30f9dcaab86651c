#include "controls/tray_indicator.h"

#include <gtk/gtk.h>

namespace kevo::controls {

Result<std::unique_ptr<TrayIndicator>> TrayIndicator::create(
    std::shared_ptr<const IndicatorLibrary> library, const std::string& id,
    const std::filesystem::path& icon, GtkMenu* menu, ConnectionChanged on_connection) {
  std::unique_ptr<TrayIndicator> tray(new TrayIndicator());
  tray->library_ = std::move(library);
  // An absolute path as the icon name: hosts load the file itself, and the
  // XEmbed fall-back does too.
  tray->indicator_ = host::GObjectPtr<AppIndicator>::adopt(tray->library_->create(id, icon));
  if (!tray->indicator_) return fail("the tray indicator could not be created");
  tray->library_->set_menu(tray->indicator_.get(), menu);
  tray->library_->set_status(tray->indicator_.get(), IndicatorLibrary::kActive);

  tray->on_connection_ = std::move(on_connection);
  auto* object = G_OBJECT(tray->indicator_.get());
  // Every indicator library we load has the signal; looked up all the same,
  // so a build without it only loses the follow-up.
  if (g_signal_lookup("connection-changed", G_OBJECT_TYPE(object)) != 0) {
    const gulong id_connected =
        g_signal_connect(object, "connection-changed",
                         G_CALLBACK(&TrayIndicator::on_connection_changed), tray.get());
    tray->connection_changed_ = host::SignalConnection(object, id_connected);
  }
  return tray;
}

void TrayIndicator::on_connection_changed(AppIndicator*, gboolean connected,
                                          gpointer self) noexcept {
  auto* tray = static_cast<TrayIndicator*>(self);
  if (tray->on_connection_) tray->on_connection_(connected != FALSE);
}

}  // namespace kevo::controls
