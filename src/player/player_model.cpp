/*
 * Holds the page's last report and answers questions about the player from it, moving the position
 * forward with the clock between reports. `update` replaces the report, decides whether the track
 * is a new one and detects jumps, while `reset` forgets the document. The queries share the stored
 * report, and `position` also depends on the arrival time that `update` records.
 */
#include "player/player_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kevo::player {
namespace {

// A reported position further than this from where the last report said it
// would be is a jump (a seek the page made without the element's event).
constexpr std::int64_t kJumpTolerance = 1'000'000;

std::int64_t micros(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

}  // namespace

// D-Bus object paths allow letters, digits and underscores, and no empty element. Other characters
// become underscores and repeated dots collapse: "a..b-c" gives "/a/b_c/track".
std::string track_id_prefix(std::string_view identifier) {
  std::string path = "/";
  for (char c : identifier) {
    if (c == '.') {
      if (path.back() != '/') path += '/';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      path += c;
    } else {
      path += '_';
    }
  }
  if (path.back() != '/') path += '/';
  return path + "track";
}

PlayerModel::PlayerModel(std::string track_prefix) : prefix_(std::move(track_prefix)) {}

std::optional<std::int64_t> PlayerModel::update(const PageState& state, std::int64_t now) {
  const bool had_state = known_;
  // Must be computed before the report is replaced: this is where the old report puts the position
  // at `now`, the value the new one is measured against.
  const std::int64_t expected = position(now);
  const std::uint64_t old_seeks = state_.seeks;
  const std::string old_track = track_id_;

  std::optional<Identity> identity;
  // Assigning metadata again makes a new track even with equal texts, because the generation
  // grows. Changed artwork alone keeps the track id, as it is not part of the identity.
  if (state.metadata) {
    identity = Identity{state.generation, state.metadata->title, state.metadata->artist,
                        state.metadata->album};
  } else if (state.media) {
    identity = Identity{state.generation, {}, {}, {}};
  }
  if (identity != identity_) {
    identity_ = std::move(identity);
    // `reset` leaves the counter alone, so a new document does not reuse an earlier track's id.
    track_id_ = identity_ ? prefix_ + "/" + std::to_string(next_track_++) : std::string();
  }
  state_ = state;
  known_ = true;
  received_ = now;

  if (!had_state || track_id_.empty() || track_id_ != old_track) return std::nullopt;
  const std::int64_t reported = position(now);
  // If the last report said 10 s, playing at rate 1, then 5 s later 15 s is expected: a report of
  // 15.4 s stays silent, one of 20 s is returned. A changed seek count is announced however small
  // the move.
  if (state.seeks != old_seeks || std::llabs(reported - expected) > kJumpTolerance) {
    return reported;
  }
  return std::nullopt;
}

void PlayerModel::reset() {
  state_ = PageState{};
  known_ = false;
  identity_.reset();
  track_id_.clear();
}

// The session's own playback state wins; the media element decides only when the session says
// None. An element that is paused and has ended counts as Stopped, not Paused.
PlaybackStatus PlayerModel::status() const {
  switch (state_.playback) {
    case SessionPlayback::Playing:
      return PlaybackStatus::Playing;
    case SessionPlayback::Paused:
      return PlaybackStatus::Paused;
    case SessionPlayback::None:
      break;
  }
  if (state_.media) {
    if (!state_.media->paused) return PlaybackStatus::Playing;
    if (state_.media->ended) return PlaybackStatus::Stopped;
    return PlaybackStatus::Paused;
  }
  return PlaybackStatus::Stopped;
}

double PlayerModel::reported_seconds() const {
  if (state_.position) return state_.position->position;
  if (state_.media) return state_.media->current_time;
  return 0;
}

double PlayerModel::rate() const {
  if (state_.position) return state_.position->rate;
  if (state_.media) return state_.media->rate;
  return 1;
}

// The position state is used whole: if its duration is 0, the length is unknown even when the
// media element has one.
std::optional<std::int64_t> PlayerModel::length() const {
  double seconds = 0;
  if (state_.position) {
    seconds = state_.position->duration;
  } else if (state_.media) {
    seconds = state_.media->duration;
  }
  if (seconds <= 0) return std::nullopt;
  return micros(seconds);
}

std::int64_t PlayerModel::position(std::int64_t now) const {
  if (!known_) return 0;
  std::int64_t at = micros(reported_seconds());
  // At rate 2, a report that arrived 3 s ago adds 6 s. The result is then held between 0 and the
  // length, so a late report cannot carry it past the end.
  if (status() == PlaybackStatus::Playing && now > received_) {
    at += static_cast<std::int64_t>(std::llround(static_cast<double>(now - received_) * rate()));
  }
  if (auto end = length()) at = std::min(at, *end);
  return std::max<std::int64_t>(at, 0);
}

Capabilities PlayerModel::capabilities() const {
  // A single registered handler switches the bridge off entirely: a page with just a play handler
  // offers no Next, even if its bridge defines one.
  if (state_.actions == 0) {
    // Only what the bridge object offers: a missing method would be a
    // button that does nothing.
    const bool toggle = state_.defines(BridgeMethod::TogglePlay);
    return Capabilities{toggle,
                        toggle,
                        false,
                        state_.defines(BridgeMethod::Next),
                        state_.defines(BridgeMethod::Prev),
                        true};
  }
  return Capabilities{
      has(Action::Play),
      has(Action::Pause),
      has(Action::SeekTo) || has(Action::SeekForward) || has(Action::SeekBackward),
      has(Action::NextTrack),
      has(Action::PreviousTrack),
      false,
  };
}

}  // namespace kevo::player
