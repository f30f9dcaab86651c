#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "controls/shortcut.h"
#include "base/result.h"

namespace kevo::controls {

// An X keysym by its name in the X11 keysym definitions ("V", "XF86AudioNext")
// and its value. Kept free of Xlib types so that callers without Xlib can use it.
struct Keysym {
  std::string_view name;
  std::uint32_t value = 0;

  friend bool operator==(const Keysym&, const Keysym&) = default;
};

struct KeyTableEntry {
  std::string_view code;  // UI Events code value
  Keysym keysym;
};

// Every key a shortcut can name: letters, digits, function keys, the common
// editing, navigation and punctuation keys, the keypad and the media keys.
[[nodiscard]] std::span<const KeyTableEntry> key_table();

// The keysym grabbed for a UI Events code value.
// Fails with "Unknown scancode for key: <code>" for a code outside the table.
[[nodiscard]] Result<Keysym> keysym_for_code(std::string_view code);

// The X modifier mask of a modifier set (Shift, Control, Mod1 for Alt, Mod4 for Super).
[[nodiscard]] unsigned int x_modifier_mask(Modifiers modifiers);

// The modifier bits that decide a match; Lock (Caps Lock) and Mod2 (Num Lock)
// are left out so that the lock keys do not matter.
[[nodiscard]] unsigned int relevant_modifier_mask();

// The four masks one shortcut is grabbed with: the mask alone, with Lock,
// with Mod2 and with both.
[[nodiscard]] std::array<unsigned int, 4> grab_masks(Modifiers modifiers);

}  // namespace kevo::controls
