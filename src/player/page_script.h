#pragma once

#include <string_view>

namespace kevo::player {

// The document-start script of main's top frame: it watches the page's
// Media Session (metadata and playbackState assignments, in-place changes of
// the metadata's fields, setActionHandler, setPositionState) and its media
// elements (play, pause, ended, seeks; elements outside the document too),
// and reports the state as JSON on the player's script-message channel. It
// also defines the function through which the shell calls the page's
// action handlers.
[[nodiscard]] std::string_view page_script();

// The channel's name (the script-message handler and its world).
inline constexpr std::string_view kChannelName = "kevoPlayerState";

}  // namespace kevo::player
