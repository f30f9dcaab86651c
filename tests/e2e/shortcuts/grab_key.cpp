// Another X client that holds a key: grabs one keysym on the root window with
// the given modifier mask (decimal X mask bits), says "grabbed" once the
// server has accepted the grab and, with --count, prints "press" for every
// press it receives (detectable auto-repeat on, so a held key repeats its
// presses without releases). Runs until killed.
//
//   kevo-e2e-grab-key KEYSYM MASK [--count]

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool refused = false;

int on_error(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kevo-e2e-grab-key KEYSYM MASK [--count]\n");
    return 2;
  }
  const bool count = argc > 3 && std::string(argv[3]) == "--count";
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XSetErrorHandler(on_error);
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  const KeySym keysym = XStringToKeysym(argv[1]);
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  if (keycode == 0) return 1;
  const auto mask = static_cast<unsigned int>(std::strtoul(argv[2], nullptr, 10));
  XGrabKey(display, keycode, mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::printf(refused ? "refused\n" : "grabbed\n");
  std::fflush(stdout);
  if (refused) return 3;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (count && event.type == KeyPress) {
      std::printf("press\n");
      std::fflush(stdout);
    }
  }
}
