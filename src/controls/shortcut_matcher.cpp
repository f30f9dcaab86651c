#include "controls/shortcut_matcher.h"

#include <algorithm>
#include <utility>

#include "controls/key_table.h"

namespace kevo::controls {

void ShortcutMatcher::add(Shortcut shortcut, unsigned int keycode) {
  const bool known = std::ranges::any_of(registrations_, [&](const Registration& r) {
    return r.keycode == keycode && r.shortcut == shortcut;
  });
  if (known) return;
  const unsigned int mask = x_modifier_mask(shortcut.modifiers);
  registrations_.push_back({std::move(shortcut), keycode, mask, false});
}

std::vector<ShortcutEvent> ShortcutMatcher::feed(const KeyEvent& event) {
  std::vector<ShortcutEvent> events;
  for (Registration& registration : registrations_) {
    if (registration.keycode != event.keycode) continue;
    if (event.action == KeyAction::Press) {
      // Lock and Num Lock are ignored; any other extra modifier is a different shortcut.
      const bool matches = (event.state & relevant_modifier_mask()) == registration.mask;
      if (!matches || registration.held) continue;
      registration.held = true;
      events.push_back({registration.shortcut, ShortcutState::Pressed});
    } else {
      // The modifiers may already be up when the key comes up; the release
      // still ends the press, or the next press would never be reported.
      if (!registration.held) continue;
      registration.held = false;
      events.push_back({registration.shortcut, ShortcutState::Released});
    }
  }
  return events;
}

}  // namespace kevo::controls
