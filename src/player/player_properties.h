#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/player_model.h"

namespace kevo::player {

// The published Metadata map; `track_id` empty means no track (an empty map).
struct Metadata {
  std::string track_id;
  std::string title;
  std::vector<std::string> artists;
  std::string album;
  std::optional<std::int64_t> length;
  std::string art_url;
  friend bool operator==(const Metadata&, const Metadata&) = default;
};

// The player interface's properties that change (Position never signals).
struct PlayerProperties {
  PlaybackStatus status = PlaybackStatus::Stopped;
  Metadata metadata;
  double rate = 1;
  Capabilities can;
};

[[nodiscard]] PlayerProperties properties_of(const PlayerModel& player, std::string art_url);

// The names of the properties in `now` that differ from `last` (all of
// them when nothing was sent yet), in the interface's order.
[[nodiscard]] std::vector<std::string_view> changed_properties(
    const std::optional<PlayerProperties>& last, const PlayerProperties& now);

[[nodiscard]] std::string_view status_text(PlaybackStatus status);

}  // namespace kevo::player
