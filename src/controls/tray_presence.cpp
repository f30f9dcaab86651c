/*
 * Decides from three flags whether a tray icon can appear; the library is tested first, because
 * without it neither kind of host helps.
 */
#include "controls/tray_presence.h"

namespace kevo::controls {

std::optional<std::string> missing_tray_reason(const TrayHosts& hosts) {
  if (!hosts.indicator_library) return "no tray indicator library is installed";
  if (hosts.status_notifier_host || hosts.xembed_tray) return std::nullopt;
  return "the desktop shows no tray: no StatusNotifier host is registered on the session bus and "
         "no system tray manages the display";
}

}  // namespace kevo::controls
