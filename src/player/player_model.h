#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "player/page_state.h"

namespace kevo::player {

// Track ids live under the application's own object path, never under
// /org/mpris: "app.kevomusic.desktop" gives "/app/kevomusic/desktop/track".
[[nodiscard]] std::string track_id_prefix(std::string_view identifier);

enum class PlaybackStatus { Stopped, Paused, Playing };

// What the shell may ask of the page. A page that registered Media Session
// action handlers is asked through them only; a page without any is driven
// through the bridge (play/pause, next, previous; no seeking), and can do
// only what its bridge object defines.
struct Capabilities {
  bool play = false;
  bool pause = false;
  bool seek = false;
  bool next = false;
  bool previous = false;
  bool through_bridge = false;
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// The player as the page last reported it. Times are microseconds of a
// steady clock, passed in by the caller.
class PlayerModel {
 public:
  // Track ids are `<track_prefix>/<n>`, a new n for each track.
  explicit PlayerModel(std::string track_prefix);

  // Takes a report received at `now`. Returns the position to announce when
  // the page sought or its position jumped within the same track.
  std::optional<std::int64_t> update(const PageState& state, std::int64_t now);
  // A new document: nothing is known about it yet.
  void reset();

  // Whether the page has reported since its document started.
  [[nodiscard]] bool reported() const { return known_; }
  [[nodiscard]] PlaybackStatus status() const;
  // Extrapolated from the last report's position, rate and arrival.
  [[nodiscard]] std::int64_t position(std::int64_t now) const;
  [[nodiscard]] std::optional<std::int64_t> length() const;
  [[nodiscard]] double rate() const;
  // Empty while there is no track.
  [[nodiscard]] const std::string& track_id() const { return track_id_; }
  [[nodiscard]] const std::optional<TrackInfo>& track() const { return state_.metadata; }
  [[nodiscard]] Capabilities capabilities() const;
  [[nodiscard]] bool has(Action action) const { return state_.has(action); }

 private:
  struct Identity {
    std::uint64_t generation = 0;
    std::string title, artist, album;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  [[nodiscard]] double reported_seconds() const;

  std::string prefix_;
  std::uint64_t next_track_ = 1;
  std::optional<Identity> identity_;
  std::string track_id_;
  PageState state_;
  bool known_ = false;
  std::int64_t received_ = 0;
};

}  // namespace kevo::player
