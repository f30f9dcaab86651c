/*
 * Translates shortcuts into the keysyms and modifier masks that X key grabs work with. A constant
 * table pairs UI Events code names with keysyms, and a lookup scans it and turns an unknown code
 * into an error. Modifier sets become X mask bits, which are then widened into four variants so
 * that a grab still fires with Caps Lock or Num Lock on. There is no mutable state, so the
 * functions can be called in any order and from any thread.
 */
#include "controls/key_table.h"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>

namespace kevo::controls {

namespace {

// The name is spelled from the same token as the value, so the two cannot drift apart.
#define KEVO_KEY(code, sym) \
  KeyTableEntry {           \
    code, Keysym {          \
#sym, XK_##sym        \
    }                       \
  }
// Separate from KEVO_KEY because these constants carry the XF86XK_ prefix and their names start
// with "XF86": AudioPlay yields "XF86AudioPlay" and XF86XK_AudioPlay. The symbol is used only with
// # and ##, so it is not macro-expanded first.
#define KEVO_XF86_KEY(code, sym) \
  KeyTableEntry {                \
    code, Keysym {               \
      "XF86" #sym, XF86XK_##sym  \
    }                            \
  }

// Codes are unique, but keysyms are not: MediaPlayPause and MediaPlay share XF86AudioPlay, so a
// keysym cannot always be turned back into one code. Code and keysym names often differ too, as
// with "Enter" and Return, or "PageUp" and Page_Up.
constexpr KeyTableEntry kKeyTable[] = {
    // Letters grab the upper-case keysym; the keyboard mapping gives it the
    // same keycode as the lower-case one.
    KEVO_KEY("KeyA", A),
    KEVO_KEY("KeyB", B),
    KEVO_KEY("KeyC", C),
    KEVO_KEY("KeyD", D),
    KEVO_KEY("KeyE", E),
    KEVO_KEY("KeyF", F),
    KEVO_KEY("KeyG", G),
    KEVO_KEY("KeyH", H),
    KEVO_KEY("KeyI", I),
    KEVO_KEY("KeyJ", J),
    KEVO_KEY("KeyK", K),
    KEVO_KEY("KeyL", L),
    KEVO_KEY("KeyM", M),
    KEVO_KEY("KeyN", N),
    KEVO_KEY("KeyO", O),
    KEVO_KEY("KeyP", P),
    KEVO_KEY("KeyQ", Q),
    KEVO_KEY("KeyR", R),
    KEVO_KEY("KeyS", S),
    KEVO_KEY("KeyT", T),
    KEVO_KEY("KeyU", U),
    KEVO_KEY("KeyV", V),
    KEVO_KEY("KeyW", W),
    KEVO_KEY("KeyX", X),
    KEVO_KEY("KeyY", Y),
    KEVO_KEY("KeyZ", Z),

    KEVO_KEY("Digit0", 0),
    KEVO_KEY("Digit1", 1),
    KEVO_KEY("Digit2", 2),
    KEVO_KEY("Digit3", 3),
    KEVO_KEY("Digit4", 4),
    KEVO_KEY("Digit5", 5),
    KEVO_KEY("Digit6", 6),
    KEVO_KEY("Digit7", 7),
    KEVO_KEY("Digit8", 8),
    KEVO_KEY("Digit9", 9),

    KEVO_KEY("F1", F1),
    KEVO_KEY("F2", F2),
    KEVO_KEY("F3", F3),
    KEVO_KEY("F4", F4),
    KEVO_KEY("F5", F5),
    KEVO_KEY("F6", F6),
    KEVO_KEY("F7", F7),
    KEVO_KEY("F8", F8),
    KEVO_KEY("F9", F9),
    KEVO_KEY("F10", F10),
    KEVO_KEY("F11", F11),
    KEVO_KEY("F12", F12),
    KEVO_KEY("F13", F13),
    KEVO_KEY("F14", F14),
    KEVO_KEY("F15", F15),
    KEVO_KEY("F16", F16),
    KEVO_KEY("F17", F17),
    KEVO_KEY("F18", F18),
    KEVO_KEY("F19", F19),
    KEVO_KEY("F20", F20),
    KEVO_KEY("F21", F21),
    KEVO_KEY("F22", F22),
    KEVO_KEY("F23", F23),
    KEVO_KEY("F24", F24),

    KEVO_KEY("Escape", Escape),
    KEVO_KEY("Tab", Tab),
    KEVO_KEY("CapsLock", Caps_Lock),
    KEVO_KEY("Space", space),
    KEVO_KEY("Enter", Return),
    KEVO_KEY("Backspace", BackSpace),
    KEVO_KEY("Insert", Insert),
    KEVO_KEY("Delete", Delete),
    KEVO_KEY("Home", Home),
    KEVO_KEY("End", End),
    KEVO_KEY("PageUp", Page_Up),
    KEVO_KEY("PageDown", Page_Down),
    KEVO_KEY("ArrowUp", Up),
    KEVO_KEY("ArrowDown", Down),
    KEVO_KEY("ArrowLeft", Left),
    KEVO_KEY("ArrowRight", Right),
    KEVO_KEY("PrintScreen", Print),
    KEVO_KEY("ScrollLock", Scroll_Lock),
    KEVO_KEY("Pause", Pause),
    KEVO_KEY("NumLock", Num_Lock),
    KEVO_KEY("ContextMenu", Menu),

    KEVO_KEY("Minus", minus),
    KEVO_KEY("Equal", equal),
    KEVO_KEY("BracketLeft", bracketleft),
    KEVO_KEY("BracketRight", bracketright),
    KEVO_KEY("Backslash", backslash),
    KEVO_KEY("IntlBackslash", less),
    KEVO_KEY("Semicolon", semicolon),
    KEVO_KEY("Quote", apostrophe),
    KEVO_KEY("Backquote", grave),
    KEVO_KEY("Comma", comma),
    KEVO_KEY("Period", period),
    KEVO_KEY("Slash", slash),

    KEVO_KEY("Numpad0", KP_0),
    KEVO_KEY("Numpad1", KP_1),
    KEVO_KEY("Numpad2", KP_2),
    KEVO_KEY("Numpad3", KP_3),
    KEVO_KEY("Numpad4", KP_4),
    KEVO_KEY("Numpad5", KP_5),
    KEVO_KEY("Numpad6", KP_6),
    KEVO_KEY("Numpad7", KP_7),
    KEVO_KEY("Numpad8", KP_8),
    KEVO_KEY("Numpad9", KP_9),
    KEVO_KEY("NumpadAdd", KP_Add),
    KEVO_KEY("NumpadSubtract", KP_Subtract),
    KEVO_KEY("NumpadMultiply", KP_Multiply),
    KEVO_KEY("NumpadDivide", KP_Divide),
    KEVO_KEY("NumpadDecimal", KP_Decimal),
    KEVO_KEY("NumpadEnter", KP_Enter),
    KEVO_KEY("NumpadEqual", KP_Equal),

    // PC play/pause keys produce XF86AudioPlay (there is no separate
    // play/pause keysym), so that is what the play/pause shortcut grabs.
    KEVO_XF86_KEY("MediaPlayPause", AudioPlay),
    KEVO_XF86_KEY("MediaPlay", AudioPlay),
    KEVO_XF86_KEY("MediaPause", AudioPause),
    KEVO_XF86_KEY("MediaStop", AudioStop),
    KEVO_XF86_KEY("MediaTrackNext", AudioNext),
    KEVO_XF86_KEY("MediaTrackPrevious", AudioPrev),
    KEVO_XF86_KEY("MediaRecord", AudioRecord),
    KEVO_XF86_KEY("MediaRewind", AudioRewind),
    KEVO_XF86_KEY("MediaFastForward", AudioForward),
    KEVO_XF86_KEY("MediaSelect", AudioMedia),
    KEVO_XF86_KEY("AudioVolumeMute", AudioMute),
    KEVO_XF86_KEY("AudioVolumeDown", AudioLowerVolume),
    KEVO_XF86_KEY("AudioVolumeUp", AudioRaiseVolume),
    KEVO_XF86_KEY("Eject", Eject),
    KEVO_XF86_KEY("LaunchMail", Mail),
    KEVO_XF86_KEY("LaunchApp1", MyComputer),
    KEVO_XF86_KEY("LaunchApp2", Calculator),
    KEVO_XF86_KEY("BrowserBack", Back),
    KEVO_XF86_KEY("BrowserForward", Forward),
    KEVO_XF86_KEY("BrowserRefresh", Refresh),
    KEVO_XF86_KEY("BrowserStop", Stop),
    KEVO_XF86_KEY("BrowserHome", HomePage),
    KEVO_XF86_KEY("BrowserSearch", Search),
    KEVO_XF86_KEY("BrowserFavorites", Favorites),
};

#undef KEVO_KEY
#undef KEVO_XF86_KEY

}  // namespace

// The span views static storage, so it stays valid for the whole run and the caller owns nothing.
std::span<const KeyTableEntry> key_table() {
  return kKeyTable;
}

// Scans linearly, comparing just the code member, and needs an exact, case-sensitive match. "KeyV"
// gives the name "V" with XK_V, while "keyv" or an empty code reaches the end of the table and
// fails. The returned name views a string literal, so it outlives the call.
Result<Keysym> keysym_for_code(std::string_view code) {
  const auto* entry = std::ranges::find(kKeyTable, code, &KeyTableEntry::code);
  if (entry == std::ranges::end(kKeyTable)) {
    return fail("Unknown scancode for key: " + std::string(code));
  }
  return entry->keysym;
}

// Sets one bit for each modifier present: Control with Alt is 4 | 8 = 12, and an empty set gives
// 0.
unsigned int x_modifier_mask(Modifiers modifiers) {
  unsigned int mask = 0;
  if (modifiers.has(Modifier::Shift)) mask |= ShiftMask;
  if (modifiers.has(Modifier::Control)) mask |= ControlMask;
  // X leaves the meaning of Mod1 to Mod5 to the server's modifier map. Alt on Mod1 and Super on
  // Mod4 is the usual arrangement; it is assumed here, not queried.
  if (modifiers.has(Modifier::Alt)) mask |= Mod1Mask;
  if (modifiers.has(Modifier::Super)) mask |= Mod4Mask;
  return mask;
}

// Has to list the same four bits as x_modifier_mask, or a modifier could be grabbed yet ignored
// when matching. The value is 1 | 4 | 8 | 64 = 77: an event state of Control plus Num Lock, 4 | 16
// = 20, masked with 77 leaves 4, which equals the mask for Control alone.
unsigned int relevant_modifier_mask() {
  return ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
}

// An X grab fires only on an exact modifier state, so a grab for Control alone would stay silent
// while Num Lock is on. With Lock as 2 and Mod2 as 16, Control (4) becomes {4, 6, 20, 22}.
// Releasing the shortcut takes the same four masks, since each is a grab of its own.
std::array<unsigned int, 4> grab_masks(Modifiers modifiers) {
  const unsigned int mask = x_modifier_mask(modifiers);
  return {mask, mask | LockMask, mask | Mod2Mask, mask | LockMask | Mod2Mask};
}

}  // namespace kevo::controls
