#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "player/player_commands.h"
#include "player/player_properties.h"

namespace kevo::player {

// What the exported object asks of the player. Called on the thread whose
// main context exported it (the main thread).
struct MprisHandlers {
  std::function<void()> raise;
  std::function<void()> quit;
  std::function<void(Method)> method;
  std::function<void(std::int64_t offset)> seek;
  std::function<void(const std::string& track_id, std::int64_t position)> set_position;
  std::function<std::int64_t()> position;
  std::function<PlayerProperties()> properties;
};

struct MprisIdentity {
  std::string identity;       // "KevoMusic"
  std::string desktop_entry;  // the desktop entry's name without ".desktop"
};

inline constexpr std::string_view kObjectPath = "/org/mpris/MediaPlayer2";

// The two interfaces of the media player object on one bus connection.
class MprisObject {
 public:
  [[nodiscard]] static Result<std::unique_ptr<MprisObject>> export_on(GDBusConnection* connection,
                                                                      MprisIdentity identity,
                                                                      MprisHandlers handlers);
  ~MprisObject();
  MprisObject(const MprisObject&) = delete;
  MprisObject& operator=(const MprisObject&) = delete;

  // One PropertiesChanged of the player interface with the named properties.
  void emit_changed(const PlayerProperties& now, const std::vector<std::string_view>& names);
  void emit_seeked(std::int64_t position);

 private:
  MprisObject(GDBusConnection* connection, MprisIdentity identity, MprisHandlers handlers);
  friend struct MprisCalls;

  GDBusConnection* connection_;
  MprisIdentity identity_;
  MprisHandlers handlers_;
  std::vector<guint> registrations_;
};

}  // namespace kevo::player
