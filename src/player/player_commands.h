#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "player/player_model.h"

namespace kevo::player {

enum class Method { Play, Pause, PlayPause, Stop, Next, Previous };

// A call of one of the page's own action handlers.
struct HandlerCall {
  Action action;
  std::optional<double> seek_time;    // seconds, for seekto
  std::optional<double> seek_offset;  // seconds, for seekforward/seekbackward
  friend bool operator==(const HandlerCall&, const HandlerCall&) = default;
};

// A call of the page bridge (`togglePlay`, `next`, `prev`).
struct BridgeCall {
  std::string_view method;
  friend bool operator==(const BridgeCall&, const BridgeCall&) = default;
};

// Nothing to ask: the page cannot do it, or it is already so.
using NoCall = std::monostate;
using PageCall = std::variant<NoCall, HandlerCall, BridgeCall>;

[[nodiscard]] PageCall call_for(Method method, const PlayerModel& player);

// Seek by `offset` µs from the position at `now`: clamped at 0, and past the
// end of the track it counts as Next.
[[nodiscard]] PageCall seek_call(std::int64_t offset, const PlayerModel& player, std::int64_t now);

// Only for the current track and a position within it.
[[nodiscard]] PageCall set_position_call(std::string_view track_id, std::int64_t position,
                                         const PlayerModel& player);

// The script that runs a handler call in the page. Action names come from
// our table and numbers are formatted here: no page text enters it.
[[nodiscard]] std::string handler_script(const HandlerCall& call);

// The page-global function through which the script above reaches the
// page's handlers.
inline constexpr std::string_view kActionFunction = "__kevoMediaSessionAction";

}  // namespace kevo::player
