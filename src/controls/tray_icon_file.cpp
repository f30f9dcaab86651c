/*
 * Turns the in-memory icon into a file that an indicator can load: picks the folder, prepares it,
 * encodes the pixels as PNG in memory and writes them out. Each step runs only when the one before
 * it succeeded, and the first failure goes back to the caller as the error.
 */
#include "controls/tray_icon_file.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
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
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(icon, &png, &size, "png", &error, nullptr)) {
    return fail(std::string("cannot encode the tray icon: ") + error->message);
  }
  const auto file = folder / "tray-icon.png";
  // Mode 0600 limits the file to its owner. The name is fixed, so a later call with the same
  // folder replaces the earlier icon.
  if (!g_file_set_contents_full(file.c_str(), png, static_cast<gssize>(size),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    return fail(std::string("cannot write the tray icon: ") + error->message);
  }
  return file;
}

}  // namespace kevo::controls
