#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kevo::controls {

enum class Modifier : std::uint8_t {
  Shift = 1U << 0U,
  Control = 1U << 1U,
  Alt = 1U << 2U,
  Super = 1U << 3U,
};

// A set of modifiers; the empty set means "no modifier held".
class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr Modifiers(Modifier modifier) : bits_(std::to_underlying(modifier)) {}  // NOLINT

  [[nodiscard]] constexpr bool has(Modifier modifier) const {
    return (bits_ & std::to_underlying(modifier)) != 0;
  }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }

  constexpr Modifiers operator|(Modifiers other) const { return from_bits(bits_ | other.bits_); }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;

 private:
  static constexpr Modifiers from_bits(unsigned bits) {
    Modifiers result;
    result.bits_ = static_cast<std::uint8_t>(bits);
    return result;
  }

  std::uint8_t bits_ = 0;
};

constexpr Modifiers operator|(Modifier left, Modifier right) {
  return Modifiers(left) | Modifiers(right);
}

// A set of modifiers plus one key, named by its W3C UI Events `code` value
// (the physical key: "KeyV", "MediaTrackNext"). The code stays a string so
// that a key outside our table can still be named in the registration error.
struct Shortcut {
  Modifiers modifiers;
  std::string code;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The shell's four shortcuts, in the order the handler compares them.
enum class AppShortcut { PlayPause, NextTrack, PreviousTrack, ToggleMainWindow };

// The four shortcuts in table order: play/pause, next track, previous track, Ctrl+Alt+V.
[[nodiscard]] std::span<const Shortcut> app_shortcuts();

// The first of the four shortcuts equal to `fired`, or nothing.
[[nodiscard]] std::optional<AppShortcut> find_app_shortcut(const Shortcut& fired);

}  // namespace kevo::controls
