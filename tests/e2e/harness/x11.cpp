/*
 * Looks at the display over a connection of its own, separate from the shell's. Windows are found
 * by walking the tree from the root and matching the pid and role properties; the Window ids
 * returned are then passed to the other queries. An id may go stale at any time, so queries turn a
 * failed request into an empty or default result. Nothing is cached: each query asks the server
 * again, which lets tests poll them.
 */
#include "x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>

namespace kevo::e2e {

namespace {

// Windows come and go while the test looks at them; a request about a window
// that has just been destroyed is an expected answer, not a reason to exit.
int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

X11::X11() {
  // Xlib's default handler ends the process on a protocol error. The replacement holds for the
  // whole process, not just this connection, and lets failed calls return their status to the
  // methods below.
  XSetErrorHandler(ignore_x_errors);
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw std::runtime_error("cannot open the test display");
}

X11::~X11() {
  if (display_) XCloseDisplay(display_);
}

void X11::sync() {
  // Returns once the server has handled the requests sent so far, False keeping the queued events.
  XSync(display_, False);
}

std::optional<std::string> X11::string_property(Window w, const char* name) {
  Atom atom = XInternAtom(display_, name, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 16384 bytes are read. A missing property leaves
  // data null and gives nullopt, while one that exists but is empty gives an empty string.
  if (XGetWindowProperty(display_, w, atom, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::string value(reinterpret_cast<char*>(data), count * (format / 8));
  XFree(data);
  return value;
}

std::optional<long> X11::cardinal_property(Window w, const char* name) {
  Atom atom = XInternAtom(display_, name, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // AnyPropertyType lets this read window ids as well as cardinals, which active_window relies on.
  if (XGetWindowProperty(display_, w, atom, 0, 1, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success ||
      !data || count == 0) {
    // An empty property still comes with an allocated buffer, so it is freed here too.
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands out 32-bit items as longs, which take 8 bytes on a 64-bit system, so the buffer
  // must not be read as int32_t.
  long value = *reinterpret_cast<long*>(data);
  XFree(data);
  return value;
}

void X11::collect_clients(Window w, std::vector<Window>& out) {
  // A client window carries its pid; a hidden one has no WM_STATE any more,
  // so the pid is what marks it.
  if (cardinal_property(w, "_NET_WM_PID")) {
    out.push_back(w);
    // The search stops at the first window with a pid, so windows nested inside a client are not
    // listed. Frames without a pid are passed through to reach the client inside.
    return;
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) collect_clients(children[i], out);
  if (children) XFree(children);
}

std::vector<Window> X11::clients_of(pid_t pid) {
  std::vector<Window> all, mine;
  collect_clients(DefaultRootWindow(display_), all);
  for (Window w : all) {
    // The window may have gone since it was collected; the empty optional then equals no pid and
    // it is left out.
    if (cardinal_property(w, "_NET_WM_PID") == pid) mine.push_back(w);
  }
  return mine;
}

std::optional<Window> X11::find(pid_t pid, const std::string& role) {
  for (Window w : clients_of(pid)) {
    auto value = string_property(w, "WM_WINDOW_ROLE");
    // Going through c_str() cuts the value at its first NUL, so a role stored with a terminator
    // still matches.
    if (value && std::string(value->c_str()) == role) return w;
  }
  return std::nullopt;
}

bool X11::is_viewable(Window w) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, w, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

Rect X11::client_rect(Window w) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, w, &attributes)) return {};
  int x = 0, y = 0;
  Window child;
  // Under a window manager the window's own x and y are relative to its frame, so its corner (0,
  // 0) is translated to root coordinates instead.
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return Rect{x, y, attributes.width, attributes.height};
}

std::vector<long> X11::frame_extents(Window w) {
  Atom atom = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> result;
  if (XGetWindowProperty(display_, w, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    auto* values = reinterpret_cast<long*>(data);
    // Empty when the property is not set, so check the size before indexing.
    result.assign(values, values + count);
    XFree(data);
  }
  return result;
}

std::vector<std::string> X11::net_wm_state(Window w) {
  Atom atom = XInternAtom(display_, "_NET_WM_STATE", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<std::string> result;
  if (XGetWindowProperty(display_, w, atom, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (char* name = XGetAtomName(display_, atoms[i])) {
        result.emplace_back(name);
        XFree(name);
      }
    }
    XFree(data);
  }
  return result;
}

bool X11::has_state(Window w, const std::string& atom) {
  for (const auto& s : net_wm_state(w)) {
    if (s == atom) return true;
  }
  return false;
}

std::optional<Window> X11::active_window() {
  auto value = cardinal_property(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
  // Zero means that no window is active.
  if (!value || *value == 0) return std::nullopt;
  return static_cast<Window>(*value);
}

std::string X11::title(Window w) {
  auto value = string_property(w, "_NET_WM_NAME");
  return value.value_or("");
}

bool X11::resizable(Window w) {
  XSizeHints hints{};
  long supplied = 0;
  // A window without size hints counts as resizable.
  if (!XGetWMNormalHints(display_, w, &hints, &supplied)) return true;
  const long pinned = PMinSize | PMaxSize;
  // Both flags must be set and both dimensions equal to pin the size: minimum and maximum 400x300
  // give false, but a maximum of 400x600 gives true.
  return (hints.flags & pinned) != pinned || hints.min_width != hints.max_width ||
         hints.min_height != hints.max_height;
}

Rect X11::screen() {
  return Rect{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
              DisplayHeight(display_, DefaultScreen(display_))};
}

Rgb X11::pixel(int root_x, int root_y) {
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), root_x, root_y, 1, 1, AllPlanes, ZPixmap);
  // A failed read gives black, the same as a black pixel.
  if (!image) return {};
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xff8000 gives 255,
  // 128, 0.
  return Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
             static_cast<int>(p & 0xff)};
}

void X11::request_close(Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // a pager or other direct user action
  // Sent to the root with the substructure masks, because that is where the window manager listens
  // for such requests; the window itself is only named in the event.
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // No reply is awaited, so without the flush the event could stay in the output buffer.
  XFlush(display_);
}

bool X11::screenshot(const std::string& path, Rect area) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            AllPlanes, ZPixmap);
  // The read fails, for instance, when the area reaches beyond the screen.
  if (!image) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, area.width, area.height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      // Rows are stepped by the stride because they may be padded: 5 pixels fill 15 bytes but can
      // take 16.
      guchar* out = pixels + y * stride + x * 3;
      out[0] = static_cast<guchar>((p >> 16) & 0xff);
      out[1] = static_cast<guchar>((p >> 8) & 0xff);
      out[2] = static_cast<guchar>(p & 0xff);
    }
  }
  XDestroyImage(image);
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

}  // namespace kevo::e2e
