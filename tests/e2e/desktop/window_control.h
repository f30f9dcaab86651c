#pragma once

#include <X11/Xlib.h>

#include "harness/x11.h"

namespace kevo::e2e {

// What a pager or the user does to a managed window, asked of the window manager the way
// EWMH pagers ask it.
void move_resize(X11& x, Window window, Rect client);
// The window has the client rectangle, and the shell has handled the change: GTK has laid the
// window out at that size.
[[nodiscard]] bool settled(X11& x, Window window, Rect client);
void set_maximized(X11& x, Window window, bool maximized);
[[nodiscard]] bool is_maximized(X11& x, Window window);
[[nodiscard]] bool same_rect(const Rect& a, const Rect& b);

// A plain window of the test's own that takes the focus, so that a test can see a shell window
// being brought forward again.
class FocusThief {
 public:
  explicit FocusThief(X11& x);
  ~FocusThief();
  FocusThief(const FocusThief&) = delete;
  FocusThief& operator=(const FocusThief&) = delete;
  // Asks the window manager to activate this window; true once it is the active window.
  [[nodiscard]] bool take_focus();

 private:
  X11& x_;
  Window window_ = 0;
};

}  // namespace kevo::e2e
