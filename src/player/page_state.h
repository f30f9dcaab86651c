#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kevo::player {

// The Media Session actions the shell can ask the page for.
enum class Action : std::uint8_t {
  Play,
  Pause,
  Stop,
  SeekBackward,
  SeekForward,
  SeekTo,
  PreviousTrack,
  NextTrack,
};
inline constexpr std::size_t kActionCount = 8;

// The page's name of an action ("play", "nexttrack", ...).
[[nodiscard]] std::string_view action_name(Action action);

// The methods the shell calls on the page's bridge object.
enum class BridgeMethod : std::uint8_t { TogglePlay, Next, Prev };
inline constexpr std::size_t kBridgeMethodCount = 3;

// The method's name on the bridge object ("togglePlay", "next", "prev").
[[nodiscard]] std::string_view bridge_method_name(BridgeMethod method);

struct Artwork {
  std::string src;
  std::string type;
};

struct TrackInfo {
  std::string title;
  std::string artist;
  std::string album;
  std::vector<Artwork> artwork;
  friend bool operator==(const TrackInfo&, const TrackInfo&) = default;
};

enum class SessionPlayback { None, Paused, Playing };

// What the page passed to setPositionState. Seconds.
struct PositionState {
  double duration = 0;  // 0 when unknown (a live stream says Infinity)
  double position = 0;
  double rate = 1;
};

// The media element that played last.
struct MediaElementState {
  bool paused = true;
  bool ended = false;
  double current_time = 0;
  double duration = 0;  // 0 when unknown
  double rate = 1;
};

// One report of the page's player state, checked and bounded.
struct PageState {
  // Grows each time the page assigns a metadata object.
  std::uint64_t generation = 0;
  std::optional<TrackInfo> metadata;
  SessionPlayback playback = SessionPlayback::None;
  std::uint32_t actions = 0;  // bit per Action
  std::uint32_t bridge = 0;   // bit per BridgeMethod the page's bridge object defines
  std::optional<PositionState> position;
  std::optional<MediaElementState> media;
  // Grows each time the page's media element seeks.
  std::uint64_t seeks = 0;

  [[nodiscard]] bool has(Action action) const {
    return (actions >> static_cast<unsigned>(action)) & 1U;
  }
  [[nodiscard]] bool defines(BridgeMethod method) const {
    return (bridge >> static_cast<unsigned>(method)) & 1U;
  }
};

// Bounds on what a page may make the shell hold.
struct StateLimits {
  std::size_t message_bytes = 2 * 1024 * 1024;
  std::size_t text_bytes = 512;
  std::size_t artwork_entries = 8;
  std::size_t url_bytes = 4096;
  std::size_t data_url_bytes = 1536 * 1024;
  double max_seconds = 1e7;  // longer than any track
  double max_rate = 16;
};

// Reads one state message (JSON text from the page). Every field is
// checked: a wrong type drops the field, an overlong text is cut at a
// character boundary, surplus list entries are dropped; a message that is
// not a JSON object, or too large, fails whole.
[[nodiscard]] Result<PageState> parse_page_state(std::string_view text,
                                                 const StateLimits& limits = {});

// The document-start script of main's top frame: it watches the page's
// Media Session (metadata and playbackState assignments, in-place changes of
// the metadata's fields, setActionHandler, setPositionState) and its media
// elements (play, pause, ended, seeks; elements outside the document too),
// notes which bridge methods the page defines, and reports the state as JSON
// on the player's script-message channel. It also defines the function
// through which the shell calls the page's action handlers.
[[nodiscard]] std::string_view page_script();

// The channel's name (the script-message handler and its world).
inline constexpr std::string_view kChannelName = "kevoPlayerState";

}  // namespace kevo::player
