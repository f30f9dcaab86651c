/*
 * Takes a snapshot of the model in the form the desktop interface publishes, and compares two
 * snapshots to find which property names to announce. `status_text` supplies the interface's word
 * for a status.
 */
#include "player/player_properties.h"

namespace kevo::player {

PlayerProperties properties_of(const PlayerModel& player, std::string art_url) {
  PlayerProperties result;
  result.status = player.status();
  result.rate = player.rate();
  result.can = player.capabilities();
  // Without a track the metadata stays at its defaults, and a passed `art_url` is dropped.
  if (!player.track_id().empty()) {
    Metadata& m = result.metadata;
    m.track_id = player.track_id();
    if (const auto& track = player.track()) {
      m.title = track->title;
      // An unknown artist gives an empty list, not a list holding one empty name.
      if (!track->artist.empty()) m.artists.push_back(track->artist);
      m.album = track->album;
    }
    m.length = player.length();
    m.art_url = std::move(art_url);
  }
  return result;
}

std::vector<std::string_view> changed_properties(const std::optional<PlayerProperties>& last,
                                                 const PlayerProperties& now) {
  std::vector<std::string_view> names;
  // `!last` is tested first, so an empty optional is never dereferenced and every comparison
  // counts as a difference.
  const auto differs = [&](auto member) { return !last || (*last).*member != now.*member; };
  if (differs(&PlayerProperties::status)) names.push_back("PlaybackStatus");
  if (differs(&PlayerProperties::metadata)) names.push_back("Metadata");
  // The snapshot stores one rate and no separate bounds, so a change of it names all three
  // properties.
  if (differs(&PlayerProperties::rate)) {
    names.insert(names.end(), {"Rate", "MinimumRate", "MaximumRate"});
  }
  const Capabilities& can = now.can;
  // Capabilities are compared one by one, so a flip of `next` names just "CanGoNext".
  // `through_bridge` is not compared: moving from bridge to handlers with the same abilities
  // announces nothing.
  const auto can_differs = [&](bool Capabilities::*member) {
    return !last || last->can.*member != can.*member;
  };
  if (can_differs(&Capabilities::next)) names.push_back("CanGoNext");
  if (can_differs(&Capabilities::previous)) names.push_back("CanGoPrevious");
  if (can_differs(&Capabilities::play)) names.push_back("CanPlay");
  if (can_differs(&Capabilities::pause)) names.push_back("CanPause");
  if (can_differs(&Capabilities::seek)) names.push_back("CanSeek");
  return names;
}

std::string_view status_text(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Playing:
      return "Playing";
    case PlaybackStatus::Paused:
      return "Paused";
    case PlaybackStatus::Stopped:
      break;
  }
  return "Stopped";
}

}  // namespace kevo::player
