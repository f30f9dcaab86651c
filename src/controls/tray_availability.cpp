#include "controls/tray_availability.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "controls/tray_rules.h"

namespace kevo::controls {
namespace {

// Whether an XEmbed tray manager owns `_NET_SYSTEM_TRAY_S<screen>` of the
// default display's screen: where the indicator shows its fall-back icon
// when no StatusNotifier host exists. Asked when needed (one round trip),
// so a tray started or ended later is seen. Main thread.
bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(xdisplay));
  const Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace

TrayAvailability::TrayAvailability(Library library, std::string product_name)
    : library_(library), product_name_(std::move(product_name)) {
  if (library_ == Library::Loaded) watch_ = std::make_unique<StatusNotifierHostWatch>();
}

void TrayAvailability::refresh() {
  if (watch_) watch_->refresh();
}

std::optional<std::string> TrayAvailability::missing_reason() const {
  const bool loaded = library_ == Library::Loaded;
  return missing_tray_reason(TrayHosts{
      .indicator_library = loaded,
      .status_notifier_host = watch_ && watch_->host_registered(),
      .xembed_tray = loaded && xembed_tray_present(),
  });
}

bool TrayAvailability::hide_allowed() {
  const auto reason = missing_reason();
  if (!reason) return true;
  if (!told_) {
    told_ = true;
    std::fprintf(stderr, "%s: closing the main window ends the application, because %s\n",
                 product_name_.c_str(), reason->c_str());
  }
  return false;
}

}  // namespace kevo::controls
