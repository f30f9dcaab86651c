#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "controls/shortcut.h"
#include "controls/shortcut_matcher.h"
#include "base/result.h"

typedef struct _XDisplay Display;

namespace kevo::controls {

// The shortcut service's own connection to the X display: passive key grabs
// on the root window and the key events they deliver. One thread owns it.
class X11Grabber {
 public:
  // Opens the display named by DISPLAY with detectable auto-repeat, so that a
  // held key repeats its press without releases in between. Nothing when no
  // display can be opened.
  [[nodiscard]] static std::unique_ptr<X11Grabber> open();
  ~X11Grabber();
  X11Grabber(const X11Grabber&) = delete;
  X11Grabber& operator=(const X11Grabber&) = delete;

  // Grabs `shortcut` four times (alone, with Caps Lock, with Num Lock, with
  // both) and returns the keycode grabbed. A grab the server refuses fails
  // with the X error's text; the grabs made before it are released again.
  [[nodiscard]] Result<unsigned int> grab(const Shortcut& shortcut);

  // The connection's descriptor, readable when the server has sent something.
  [[nodiscard]] int descriptor() const;

  // The key events already received, read without blocking. Flushes requests
  // still buffered, so call it before sleeping on the descriptor.
  [[nodiscard]] std::vector<KeyEvent> pending_key_events();

 private:
  explicit X11Grabber(Display* display);

  // Sends what is buffered, waits for the server to process it and returns
  // the text of the first error it reported for this connection, if any.
  [[nodiscard]] std::optional<std::string> sync_for_error();

  Display* display_;
};

}  // namespace kevo::controls
