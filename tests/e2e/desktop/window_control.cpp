#include "window_control.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "harness/wait.h"

namespace kevo::e2e {
namespace {

// Source indication 2: a pager, whose requests the window manager carries out as asked.
constexpr long kPagerSource = 2;

void send_to_root(X11& x, Window window, const char* message, long l0, long l1, long l2, long l3,
                  long l4) {
  Display* display = x.display();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace

void move_resize(X11& x, Window window, Rect client) {
  // Static gravity: x and y are the client area's own position, not the frame's.
  constexpr long kStaticGravity = 10;
  constexpr long kPosition = (1 << 8) | (1 << 9);
  constexpr long kSize = (1 << 10) | (1 << 11);
  // The position first, then the size, as two requests, the way a user drags and then resizes
  // a window. (Asked in one request, openbox moves the frame without telling the client, which
  // then never learns its new position.) The resize comes last, so once the client has laid
  // itself out at the new size it has seen the move as well (see `settled`).
  send_to_root(x, window, "_NET_MOVERESIZE_WINDOW",
               kStaticGravity | kPosition | (kPagerSource << 12), client.x, client.y, 0, 0);
  send_to_root(x, window, "_NET_MOVERESIZE_WINDOW", kStaticGravity | kSize | (kPagerSource << 12),
               0, 0, client.width, client.height);
}

bool settled(X11& x, Window window, Rect client) {
  if (!same_rect(x.client_rect(window), client)) return false;
  // GTK states the opaque part of a window after it has laid the window out at its new size.
  Display* display = x.display();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_OPAQUE_REGION", False), 0,
                         4, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
      !data) {
    return false;
  }
  const auto* region = reinterpret_cast<const long*>(data);
  const bool whole = count == 4 && region[0] == 0 && region[1] == 0 && region[2] == client.width &&
                     region[3] == client.height;
  XFree(data);
  return whole;
}

void set_maximized(X11& x, Window window, bool maximized) {
  Display* display = x.display();
  send_to_root(x, window, "_NET_WM_STATE", maximized ? 1 : 0,
               static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
               static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
               kPagerSource, 0);
}

bool is_maximized(X11& x, Window window) {
  return x.has_state(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
         x.has_state(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

bool same_rect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

FocusThief::FocusThief(X11& x) : x_(x) {
  Display* display = x.display();
  window_ =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 400, 300, 200, 0, 0, 0xffffff);
  XStoreName(display, window_, "focus thief");
  XMapRaised(display, window_);
  XFlush(display);
}

FocusThief::~FocusThief() {
  XDestroyWindow(x_.display(), window_);
  XFlush(x_.display());
}

bool FocusThief::take_focus() {
  return wait_until([&] {
    if (x_.active_window() == window_) return true;
    send_to_root(x_, window_, "_NET_ACTIVE_WINDOW", kPagerSource, CurrentTime, 0, 0, 0);
    return false;
  });
}

}  // namespace kevo::e2e
