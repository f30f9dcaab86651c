/*
 * Publishes what one window's page plays as a media player on the session bus and carries the
 * desktop's calls back to that page. Page reports enter through take_state(), update the model and
 * leave as signals: a jump at once, other changes through changed(), a timer and send_changes().
 * In the other direction, bus handlers and control() turn a request into a PageCall with the
 * model's help, and perform() runs it in the window. start() comes first, because it sets the
 * application, the model and the art cache.
 */
#include "player/player_service.h"

#include <cstdio>
#include <utility>

#include "host/application.h"
#include "host/bus_name.h"
#include "host/page_bridge.h"
#include "host/script_messages.h"
#include "host/window.h"
#include "player/art_cache.h"
#include "player/page_state.h"

namespace kevo::player {
namespace {

const StateLimits kLimits{};

// How long a call waits for the page's first report.
constexpr std::chrono::milliseconds kFirstReportWait{1000};

}  // namespace

PlayerService::PlayerService(PlayerSettings settings)
    : settings_(std::move(settings)), model_(std::string()) {}

PlayerService::~PlayerService() = default;

// Microseconds from the monotonic clock, so a change of the wall clock does not shift a position
// worked out from it.
std::int64_t PlayerService::now() const {
  return g_get_monotonic_time();
}

Result<host::Startup> PlayerService::start(host::Application& app) {
  app_ = &app;
  // The identifier the track ids are built from is known only now; the constructor gave the model
  // an empty prefix.
  model_ = PlayerModel(track_id_prefix(app.context().identifier));
  art_ = std::make_unique<ArtCache>(art_cache_directory(app.context().identifier),
                                    settings_.shell_origin);
  // Without a session bus there is no desktop to show a player to: the
  // shell runs on without one.
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) return host::Startup::Continue;
  connection_ = host::GObjectPtr<GDBusConnection>::adopt(connection);

  // The handlers capture this, so the exported object must not outlive the service. They read the
  // model when called, not as it is here.
  MprisHandlers handlers;
  handlers.raise = [this] {
    if (settings_.raise) settings_.raise(*app_);
  };
  handlers.quit = [this] {
    if (settings_.quit) settings_.quit(*app_);
  };
  handlers.method = [this](Method method) { perform(call_for(method, model_)); };
  handlers.seek = [this](std::int64_t offset) { perform(seek_call(offset, model_, now())); };
  handlers.set_position = [this](const std::string& track, std::int64_t position) {
    perform(set_position_call(track, position, model_));
  };
  handlers.position = [this] { return model_.position(now()); };
  handlers.properties = [this] { return current(); };
  auto object = MprisObject::export_on(connection_.get(),
                                       MprisIdentity{settings_.identity, app.context().identifier},
                                       std::move(handlers));
  if (!object) return host::Startup::Continue;
  object_ = std::move(*object);
  // What a client reads before the page reports anything.
  last_sent_ = current();

  // Requested after the export, so a client that reacts to the name appearing finds the object
  // already there.
  const auto request = host::request_name(connection_.get(), std::string(kBusName));
  // A failed request counts as not owning the name, and stop() releases only an owned one.
  owns_name_ = request && *request == host::NameRequest::granted;
  if (!owns_name_) {
    std::fprintf(stderr,
                 "KevoMusic: the media player name %s is taken; desktop media controls will not "
                 "reach this shell\n",
                 kBusName.data());
  }
  return host::Startup::Continue;
}

void PlayerService::window_created(host::Window& window) {
  if (window.label() != settings_.window_label) return;
  host::ScriptMessages messages;
  messages.name = std::string(kChannelName);
  messages.page_script = std::string(page_script());
  messages.max_message_bytes = kLimits.message_bytes;
  messages.on_message = [this](const std::string& text, const std::string& uri) {
    take_state(text, uri);
  };
  messages.on_document = [this](const std::string&) { new_document(); };
  (void)host::add_script_messages(window, std::move(messages));
}

void PlayerService::take_state(const std::string& text, const std::string& page_uri) {
  // State from any other document (an error page, a page the frontend
  // navigated away to) is not the player's.
  if (!at_origin(page_uri, settings_.shell_origin)) return;
  auto state = parse_page_state(text, kLimits);
  if (!state) return;
  if (auto jumped = model_.update(*state, now()); jumped && object_) object_->emit_seeked(*jumped);
  changed();
  // This may be the first report, the one control() is waiting for.
  run_waiting_control();
}

void PlayerService::new_document() {
  model_.reset();
  changed();
}

PlayerProperties PlayerService::current() {
  std::string art;
  if (art_ && model_.track() && !model_.track_id().empty()) {
    // When the cache calls back, changed() schedules a send that passes through here again and
    // asks for the URL anew.
    art = art_->url_for(model_.track()->artwork, [this] { changed(); });
  }
  return properties_of(model_, std::move(art));
}

void PlayerService::changed() {
  if (!object_) return;
  auto delay = coalescer_.note_change(ChangeCoalescer::Clock::now());
  if (!delay) return;
  send_timer_.start(*delay, [this] { send_changes(); });
}

// Compares the state at the moment of sending, so a status that went from playing to paused and
// back since the last send is not signalled. object_ is used unchecked: changed() starts the timer
// only while it exists, and stop() cancels the timer.
void PlayerService::send_changes() {
  PlayerProperties now = current();
  auto names = changed_properties(last_sent_, now);
  const bool send = !names.empty();
  if (send) object_->emit_changed(now, names);
  coalescer_.sent(ChangeCoalescer::Clock::now(), send);
  last_sent_ = std::move(now);
}

void PlayerService::control(Method method) {
  if (model_.reported()) {
    perform(call_for(method, model_));
    return;
  }
  // Only the latest request is kept, and the running timer is not restarted: a second one 600 ms
  // after the first replaces it and waits at most 400 ms more.
  waiting_control_ = method;
  if (control_timer_.pending()) return;
  control_timer_.start(kFirstReportWait, [this] { run_waiting_control(); });
}

// Reached from a page report or from the timer, whichever is first. Emptying waiting_control_
// makes a request run once.
void PlayerService::run_waiting_control() {
  control_timer_.cancel();
  if (auto method = std::exchange(waiting_control_, std::nullopt)) {
    perform(call_for(*method, model_));
  }
}

void PlayerService::perform(const PageCall& call) {
  if (!app_) return;
  auto window = app_->window(settings_.window_label);
  if (!window) return;
  if (const auto* handler = std::get_if<HandlerCall>(&call)) {
    window->evaluate(handler_script(*handler));
  } else if (const auto* bridge = std::get_if<BridgeCall>(&call)) {
    host::bridge::call_bridge(*window, bridge->method);
  }
}

void PlayerService::stop(host::Application&) {
  // A send that fired after this would reach the object about to go.
  send_timer_.cancel();
  control_timer_.cancel();
  // The name goes before the object, so no client sees an owned name with nothing behind it. With
  // object_ gone, changed() does nothing.
  if (connection_ && owns_name_) {
    host::release_name(connection_.get(), std::string(kBusName));
    owns_name_ = false;
  }
  object_.reset();
  if (art_) art_->close();
}

}  // namespace kevo::player
