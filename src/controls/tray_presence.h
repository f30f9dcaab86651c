#pragma once

#include <optional>
#include <string>

namespace kevo::controls {

// What the desktop offers for showing the tray icon right now.
struct TrayHosts {
  // An indicator library could be loaded.
  bool indicator_library = false;
  // A StatusNotifierWatcher on the session bus reports a registered host.
  bool status_notifier_host = false;
  // An XEmbed tray manager owns the display's `_NET_SYSTEM_TRAY_S<screen>`,
  // where the indicator falls back to an XEmbed icon.
  bool xembed_tray = false;
};

// Why no tray icon can be shown, or nothing when one can. Hiding the main
// window on close assumes a tray to come back through; without one the
// close ends the application instead, and this is the reason given.
[[nodiscard]] std::optional<std::string> missing_tray_reason(const TrayHosts& hosts);

}  // namespace kevo::controls
