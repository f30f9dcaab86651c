#include "controls/x11_grabber.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "controls/key_table.h"

namespace kevo::controls {
namespace {

// Xlib has one error handler per process, and GDK's own connection relies on
// the one GDK installed. Ours answers only for our connection and hands every
// other display's errors to the handler it replaced.
struct ErrorTrap {
  std::atomic<Display*> display{nullptr};
  XErrorHandler previous = nullptr;
  // Written by the handler, which Xlib runs on the thread that owns our
  // connection (the only thread that syncs it), and read by that thread.
  std::optional<std::string> first_error;
};

ErrorTrap& trap() {
  static ErrorTrap instance;
  return instance;
}

int on_x_error(Display* display, XErrorEvent* event) noexcept {
  ErrorTrap& t = trap();
  if (display != t.display.load()) return t.previous ? t.previous(display, event) : 0;
  if (!t.first_error) {
    std::array<char, 256> text{};
    XGetErrorText(display, event->error_code, text.data(), static_cast<int>(text.size()));
    t.first_error = std::string(text.data());
  }
  return 0;
}

void install_error_trap(Display* display) {
  static std::once_flag installed;
  std::call_once(installed, [] { trap().previous = XSetErrorHandler(on_x_error); });
  trap().display = display;
}

}  // namespace

std::unique_ptr<X11Grabber> X11Grabber::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int opcode = 0, event = 0, error = 0;
  int major = XkbMajorVersion, minor = XkbMinorVersion;
  if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
    // Without XKB a held key still works, only its repeats arrive as
    // release-press pairs and each counts as a new press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
  }
  install_error_trap(display);
  return std::unique_ptr<X11Grabber>(new X11Grabber(display));
}

X11Grabber::X11Grabber(Display* display) : display_(display) {}

X11Grabber::~X11Grabber() {
  // Closing the connection releases every grab it holds.
  trap().display = nullptr;
  XCloseDisplay(display_);
}

int X11Grabber::descriptor() const {
  return ConnectionNumber(display_);
}

std::optional<std::string> X11Grabber::sync_for_error() {
  trap().first_error.reset();
  XSync(display_, False);
  return std::exchange(trap().first_error, std::nullopt);
}

Result<unsigned int> X11Grabber::grab(const Shortcut& shortcut) {
  auto keysym = keysym_for_code(shortcut.code);
  if (!keysym) return std::unexpected(keysym.error());
  // The first keycode of the current mapping that produces the keysym.
  const KeyCode keycode = XKeysymToKeycode(display_, keysym->value);
  if (keycode == 0) return fail("Unable to find keycode for key: " + shortcut.code);

  const Window root = DefaultRootWindow(display_);
  const auto masks = grab_masks(shortcut.modifiers);
  for (std::size_t made = 0; made < masks.size(); ++made) {
    XGrabKey(display_, keycode, masks[made], root, False, GrabModeAsync, GrabModeAsync);
    // Each grab is checked on its own so that a refusal is tied to it and
    // only the grabs before it need releasing.
    if (auto error = sync_for_error()) {
      for (std::size_t undo = 0; undo < made; ++undo) {
        XUngrabKey(display_, keycode, masks[undo], root);
      }
      (void)sync_for_error();
      return fail(*error);
    }
  }
  return keycode;
}

std::vector<KeyEvent> X11Grabber::pending_key_events() {
  std::vector<KeyEvent> events;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      events.push_back({event.xkey.keycode, event.xkey.state,
                        event.type == KeyPress ? KeyAction::Press : KeyAction::Release});
    }
  }
  return events;
}

}  // namespace kevo::controls
