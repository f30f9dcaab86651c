#pragma once

#include <vector>

#include "controls/shortcut.h"

namespace kevo::controls {

enum class KeyAction { Press, Release };

// One key event as the X server reports it: the keycode, the modifier state
// at the time of the event (X mask bits, lock bits included) and its kind.
struct KeyEvent {
  unsigned int keycode = 0;
  unsigned int state = 0;
  KeyAction action = KeyAction::Press;
};

enum class ShortcutState { Pressed, Released };

struct ShortcutEvent {
  Shortcut shortcut;
  ShortcutState state;

  friend bool operator==(const ShortcutEvent&, const ShortcutEvent&) = default;
};

// Turns raw key events into shortcut events. With detectable auto-repeat a
// held key sends repeated presses and no releases in between; each press is
// reported once, and the release reports every still-held match of that key.
// Not thread-safe: the shortcut service's thread owns it.
class ShortcutMatcher {
 public:
  // Watches `shortcut` on `keycode`. Adding an equal shortcut on the same
  // keycode again changes nothing.
  void add(Shortcut shortcut, unsigned int keycode);

  // The shortcut events `event` causes, in registration order.
  [[nodiscard]] std::vector<ShortcutEvent> feed(const KeyEvent& event);

 private:
  struct Registration {
    Shortcut shortcut;
    unsigned int keycode;
    unsigned int mask;
    bool held;
  };

  std::vector<Registration> registrations_;
};

}  // namespace kevo::controls
