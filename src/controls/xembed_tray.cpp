/*
 * Asks the X server who owns the tray selection of the default screen, `_NET_SYSTEM_TRAY_S0` for
 * screen 0; without a default X11 display the answer is false.
 */
#include "controls/xembed_tray.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

namespace kevo::controls {

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(xdisplay));
  const Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
}

}  // namespace kevo::controls
