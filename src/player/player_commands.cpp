/*
 * Turns a desktop request and the model's present state into a value that describes the call to
 * make on the page, without making it. `call_for` goes to the bridge when the capabilities say so
 * and to the page's own handlers otherwise. The two seeking functions need a registered handler,
 * and a request that cannot be met comes back as `NoCall`. `handler_script` then renders a handler
 * call as script text.
 */
#include "player/player_commands.h"

#include <cmath>
#include <cstdio>

#include "host/page_bridge.h"

namespace kevo::player {
namespace {

PageCall handler_or_nothing(const PlayerModel& player, Action action) {
  if (!player.has(action)) return NoCall{};
  return HandlerCall{action, std::nullopt, std::nullopt};
}

bool playing(const PlayerModel& player) {
  return player.status() == PlaybackStatus::Playing;
}

// The bridge has a toggle but no separate play, pause or stop. Play is therefore sent only while
// not playing, and Pause and Stop only while playing; without the check, Play on a playing page
// would pause it.
PageCall bridge_call(Method method, const PlayerModel& player) {
  switch (method) {
    case Method::Play:
      return playing(player) ? PageCall{NoCall{}} : PageCall{BridgeCall{host::bridge::kTogglePlay}};
    case Method::Pause:
    case Method::Stop:
      return playing(player) ? PageCall{BridgeCall{host::bridge::kTogglePlay}} : PageCall{NoCall{}};
    case Method::PlayPause:
      return BridgeCall{host::bridge::kTogglePlay};
    case Method::Next:
      return BridgeCall{host::bridge::kNext};
    case Method::Previous:
      return BridgeCall{host::bridge::kPrev};
  }
  return NoCall{};
}

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

PageCall call_for(Method method, const PlayerModel& player) {
  if (player.capabilities().through_bridge) return bridge_call(method, player);
  switch (method) {
    case Method::Play:
      return handler_or_nothing(player, Action::Play);
    case Method::Pause:
      return handler_or_nothing(player, Action::Pause);
    case Method::PlayPause:
      return handler_or_nothing(player, playing(player) ? Action::Pause : Action::Play);
    case Method::Stop:
      if (player.has(Action::Stop)) return HandlerCall{Action::Stop, std::nullopt, std::nullopt};
      // Without a stop handler, Stop falls back to pausing, and does nothing when playback is not
      // running.
      return playing(player) ? handler_or_nothing(player, Action::Pause) : PageCall{NoCall{}};
    case Method::Next:
      return handler_or_nothing(player, Action::NextTrack);
    case Method::Previous:
      return handler_or_nothing(player, Action::PreviousTrack);
  }
  return NoCall{};
}

PageCall seek_call(std::int64_t offset, const PlayerModel& player, std::int64_t now) {
  if (!player.capabilities().seek || player.track_id().empty()) return NoCall{};
  // With the position at 170 s, an offset of +15 s and a length of 180 s, the target is 185 s and
  // the call becomes Next. A target equal to the length is still a seek, and an unknown length
  // sets no upper bound.
  std::int64_t target = player.position(now) + offset;
  if (target < 0) target = 0;
  if (auto length = player.length(); length && target > *length) {
    return call_for(Method::Next, player);
  }
  if (player.has(Action::SeekTo)) {
    return HandlerCall{Action::SeekTo, static_cast<double>(target) / 1e6, std::nullopt};
  }
  // The relative handlers take the direction from the action and a positive amount, so -10,000,000
  // µs becomes `SeekBackward` with 10 s. The clamped target is not used on this path.
  const double seconds = std::fabs(static_cast<double>(offset)) / 1e6;
  const Action direction = offset < 0 ? Action::SeekBackward : Action::SeekForward;
  if (offset == 0 || !player.has(direction)) return NoCall{};
  return HandlerCall{direction, std::nullopt, seconds};
}

PageCall set_position_call(std::string_view track_id, std::int64_t position,
                           const PlayerModel& player) {
  // A client may still name the previous track after a change; comparing ids keeps its position
  // from being applied to the new one.
  if (!player.has(Action::SeekTo) || track_id.empty() || track_id != player.track_id()) {
    return NoCall{};
  }
  if (position < 0) return NoCall{};
  // Out-of-range positions are ignored here, neither clamped nor turned into Next as in
  // `seek_call`.
  if (auto length = player.length(); length && position > *length) return NoCall{};
  return HandlerCall{Action::SeekTo, static_cast<double>(position) / 1e6, std::nullopt};
}

std::string handler_script(const HandlerCall& call) {
  std::string details = "{action:\"" + std::string(action_name(call.action)) + "\"";
  if (call.seek_time) details += ",seekTime:" + number(*call.seek_time);
  if (call.seek_offset) details += ",seekOffset:" + number(*call.seek_offset);
  details += "}";
  const std::string function = "window." + std::string(kActionFunction);
  // The `&&` makes the script do nothing, rather than throw, in a document where the function is
  // not defined.
  return function + " && " + function + "(" + details + ")";
}

}  // namespace kevo::player
