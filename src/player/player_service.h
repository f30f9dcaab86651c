#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/gobject_ptr.h"
#include "host/service.h"
#include "host/timer.h"
#include "player/change_coalescer.h"
#include "player/mpris_object.h"
#include "player/player_model.h"
#include "player/player_properties.h"

namespace kevo::host {
class Application;
class Window;
}  // namespace kevo::host

namespace kevo::player {

class ArtCache;

struct PlayerSettings {
  std::string window_label;  // the window whose page plays ("main")
  std::string shell_origin;  // the only origin whose state is taken
  std::string identity;      // "KevoMusic"
  std::function<void(host::Application&)> raise;
  std::function<void(host::Application&)> quit;
};

// The desktop's media player for the shell: the page's Media Session and
// media elements, published as an MPRIS player on the session bus, and the
// player's calls carried to the page.
class PlayerService : public host::Service {
 public:
  static constexpr std::string_view kName = "media-player";
  static constexpr std::string_view kBusName = "org.mpris.MediaPlayer2.kevomusic";

  explicit PlayerService(PlayerSettings settings);
  ~PlayerService() override;

  [[nodiscard]] std::string_view name() const override { return kName; }
  [[nodiscard]] Result<host::Startup> start(host::Application& app) override;
  void window_created(host::Window& window) override;
  void stop(host::Application& app) override;

  // Main thread. What the desktop's controls would do for `method`. Asked
  // before the page has said whether it has handlers (a first launch's
  // action, right after the load), it waits for that a moment.
  void control(Method method);

 private:
  void take_state(const std::string& text, const std::string& page_uri);
  void new_document();
  void changed();
  void send_changes();
  void perform(const PageCall& call);
  void run_waiting_control();
  [[nodiscard]] PlayerProperties current();
  [[nodiscard]] std::int64_t now() const;

  PlayerSettings settings_;
  host::Application* app_ = nullptr;
  host::GObjectPtr<GDBusConnection> connection_;
  std::unique_ptr<MprisObject> object_;
  bool owns_name_ = false;
  PlayerModel model_;
  ChangeCoalescer coalescer_{std::chrono::milliseconds(100)};
  std::optional<PlayerProperties> last_sent_;
  host::Timer send_timer_;
  std::optional<Method> waiting_control_;
  host::Timer control_timer_;
  std::unique_ptr<ArtCache> art_;
};

}  // namespace kevo::player
