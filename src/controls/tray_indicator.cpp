/*
 * Writes the icon file and wraps the indicator object that shows it. TrayIndicator::create builds
 * the indicator through the loaded library, attaches the menu, makes it active and then connects
 * the connection signal, whose handler passes each change to the caller's callback. When the
 * library yields no indicator, create returns an error before any of the later steps.
 */
#include "controls/tray_indicator.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "controls/private_folder.h"

namespace kevo::controls {

Result<std::filesystem::path> write_tray_icon(GdkPixbuf* icon, std::string_view identifier) {
  if (!icon) return fail("the tray has no icon: the application has no default window icon");
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  const auto folder = tray_icon_folder(runtime ? std::optional<std::string>(runtime) : std::nullopt,
                                       g_get_tmp_dir(), identifier, ::geteuid());
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(made.error());

  g_autofree gchar* png = nullptr;
  gsize size = 0;
  // Serves both calls below: it is still null at the second one, because a failed encode has
  // already returned.
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(icon, &png, &size, "png", &error, nullptr)) {
    return fail(std::string("cannot encode the tray icon: ") + error->message);
  }
  const auto file = folder / "tray-icon.png";
  if (!g_file_set_contents_full(file.c_str(), png, static_cast<gssize>(size),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    return fail(std::string("cannot write the tray icon: ") + error->message);
  }
  return file;
}

Result<std::unique_ptr<TrayIndicator>> TrayIndicator::create(
    std::shared_ptr<const IndicatorLibrary> library, const std::string& id,
    const std::filesystem::path& icon, GtkMenu* menu, ConnectionChanged on_connection) {
  // Allocated before the signal is connected, since the object's raw address becomes the handler's
  // user data; handing the unique_ptr to the caller leaves that address unchanged. The constructor
  // is private, so make_unique could not reach it.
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
    // Kept in the last declared member, which is destroyed first, ahead of the callback and the
    // indicator.
    tray->connection_changed_ = host::SignalConnection(object, id_connected);
  }
  return tray;
}

void TrayIndicator::on_connection_changed(AppIndicator*, gboolean connected,
                                          gpointer self) noexcept {
  auto* tray = static_cast<TrayIndicator*>(self);
  // An empty callback is skipped: calling one would throw, and an exception leaving this noexcept
  // function ends the process.
  if (tray->on_connection_) tray->on_connection_(connected != FALSE);
}

}  // namespace kevo::controls
