#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "controls/indicator_library.h"
#include "host/gobject_ptr.h"
#include "base/result.h"
#include "host/signal_connection.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kevo::controls {

// An indicator takes an icon file, not pixels: writes `icon` as a PNG into
// the tray's private folder (under XDG_RUNTIME_DIR, else the temporary
// directory) and returns the file's path. The file is replaced whole, so
// a host reading it never sees half an image.
[[nodiscard]] Result<std::filesystem::path> write_tray_icon(GdkPixbuf* icon,
                                                            std::string_view identifier);

// The tray icon on the desktop: an application indicator showing the icon
// file and the menu. Main thread.
class TrayIndicator {
 public:
  using ConnectionChanged = std::function<void(bool connected)>;

  [[nodiscard]] static Result<std::unique_ptr<TrayIndicator>> create(
      std::shared_ptr<const IndicatorLibrary> library, const std::string& id,
      const std::filesystem::path& icon, GtkMenu* menu, ConnectionChanged on_connection);

  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

 private:
  TrayIndicator() = default;
  static void on_connection_changed(AppIndicator* indicator, gboolean connected,
                                    gpointer self) noexcept;

  // Declared first, so the library outlives the indicator it made.
  std::shared_ptr<const IndicatorLibrary> library_;
  host::GObjectPtr<AppIndicator> indicator_;
  ConnectionChanged on_connection_;
  host::SignalConnection connection_changed_;
};

}  // namespace kevo::controls
