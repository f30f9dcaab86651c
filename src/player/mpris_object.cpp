/*
 * Publishes a player on a D-Bus connection as the two MPRIS interfaces and turns bus calls into
 * calls of the handlers. The XML description is parsed once, and each interface is registered on
 * the same object path with its own vtable. Methods and property reads arrive through MprisCalls,
 * while emit_changed and emit_seeked send signals the other way. Reads and change signals build
 * player values in the same player_property, so their types agree. The registrations hold a raw
 * pointer to the MprisObject, which must live until its destructor has withdrawn them.
 */
#include "player/mpris_object.h"

#include <algorithm>

namespace kevo::player {
namespace {

// Both names must match an interface in kIntrospection, because export_on looks up the description
// to register by them.
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// GDBus checks calls against this description, so a type here must match the variant built for it:
// `x` goes with int64, `d` with double, `as` with a string array. Each property is read-only,
// which is why the vtables carry no setter.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
  </interface>
</node>)xml";

GVariant* empty_strings() {
  // With a length of 0 the null pointer is not read, and the result is an empty `as`.
  return g_variant_new_strv(nullptr, 0);
}

// Empty fields are left out instead of being sent as empty strings. Without a track id the whole
// dictionary stays empty, even if a title is set.
GVariant* metadata_variant(const Metadata& m) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  if (!m.track_id.empty()) {
    // The id must already have the syntax of a D-Bus object path, such as `/a/b/1`; GLib makes no
    // variant from other text.
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(m.track_id.c_str()));
    // MPRIS counts lengths in microseconds and nothing is converted here, so a track of three
    // minutes must arrive as 180000000.
    if (m.length)
      g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(*m.length));
    if (!m.title.empty()) {
      g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(m.title.c_str()));
    }
    if (!m.artists.empty()) {
      // These pointers borrow from m.artists. g_variant_new_strv copies the strings, so the vector
      // may go at the end of the block, and the explicit length makes a closing null pointer
      // unnecessary.
      std::vector<const char*> artists;
      for (const auto& artist : m.artists) artists.push_back(artist.c_str());
      g_variant_builder_add(
          &builder, "{sv}", "xesam:artist",
          g_variant_new_strv(artists.data(), static_cast<gssize>(artists.size())));
    }
    if (!m.album.empty()) {
      g_variant_builder_add(&builder, "{sv}", "xesam:album", g_variant_new_string(m.album.c_str()));
    }
    if (!m.art_url.empty()) {
      g_variant_builder_add(&builder, "{sv}", "mpris:artUrl",
                            g_variant_new_string(m.art_url.c_str()));
    }
  }
  return g_variant_builder_end(&builder);
}

// Returns a new floating variant, or null for an unknown name, which player_get turns into a D-Bus
// error and emit_changed skips. `position` matters for "Position" alone.
GVariant* player_property(const PlayerProperties& p, std::string_view name, std::int64_t position) {
  // g_variant_new_string reads up to a NUL, so the text behind status_text must end in one.
  if (name == "PlaybackStatus") return g_variant_new_string(status_text(p.status).data());
  if (name == "Rate") return g_variant_new_double(p.rate);
  // The range reaches just far enough to hold both normal speed and the current rate: a rate of
  // 1.5 gives 1.0 to 1.5, and 0.5 gives 0.5 to 1.0. A change of rate can therefore change these
  // two properties as well.
  if (name == "MinimumRate") return g_variant_new_double(std::min(1.0, p.rate));
  if (name == "MaximumRate") return g_variant_new_double(std::max(1.0, p.rate));
  if (name == "Metadata") return metadata_variant(p.metadata);
  // The page's volume is its own; the shell reports it unchanged.
  if (name == "Volume") return g_variant_new_double(1.0);
  if (name == "Position") return g_variant_new_int64(position);
  if (name == "CanGoNext") return g_variant_new_boolean(p.can.next);
  if (name == "CanGoPrevious") return g_variant_new_boolean(p.can.previous);
  if (name == "CanPlay") return g_variant_new_boolean(p.can.play);
  if (name == "CanPause") return g_variant_new_boolean(p.can.pause);
  if (name == "CanSeek") return g_variant_new_boolean(p.can.seek);
  if (name == "CanControl") return g_variant_new_boolean(TRUE);
  return nullptr;
}

// Null when the XML does not parse, which export_on checks before it registers anything.
GDBusNodeInfo* node_info() {
  // Parsed once; the description of our own interfaces never changes.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

}  // namespace

// The vtable trampolines: no exception leaves them.
struct MprisCalls {
  // The reply goes out whether the handler ran, threw or is unset, because the caller waits for
  // one. A null value stands for an empty tuple, which fits methods without out arguments.
  static void root_method(GDBusConnection*, const char*, const char*, const char*,
                          const char* method, GVariant*, GDBusMethodInvocation* invocation,
                          gpointer data) noexcept {
    auto* self = static_cast<MprisObject*>(data);
    try {
      const std::string_view name = method;
      if (name == "Raise" && self->handlers_.raise) self->handlers_.raise();
      if (name == "Quit" && self->handlers_.quit) self->handlers_.quit();
    } catch (...) {
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Answers from constants and identity_ and calls no handler. A getter that returns null must
  // fill `error`, since GDBus passes that on to the caller.
  static GVariant* root_property(GDBusConnection*, const char*, const char*, const char*,
                                 const char* property, GError** error, gpointer data) noexcept {
    auto* self = static_cast<MprisObject*>(data);
    const std::string_view name = property;
    if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
    if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
    if (name == "Identity") return g_variant_new_string(self->identity_.identity.c_str());
    if (name == "DesktopEntry") return g_variant_new_string(self->identity_.desktop_entry.c_str());
    // Empty lists agree with player_method, which refuses OpenUri.
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return empty_strings();
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  static void player_method(GDBusConnection*, const char*, const char*, const char*,
                            const char* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer data) noexcept {
    auto* self = static_cast<MprisObject*>(data);
    const std::string_view name = method;
    // This branch must return: an invocation takes exactly one reply, and the code below would
    // send a second.
    if (name == "OpenUri") {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                            "This player opens no addresses");
      return;
    }
    try {
      const MprisHandlers& h = self->handlers_;
      // The six methods without arguments share one handler and differ only in the value passed.
      // The names are distinct, so at most one entry matches.
      static constexpr std::pair<std::string_view, Method> kMethods[] = {
          {"Play", Method::Play}, {"Pause", Method::Pause}, {"PlayPause", Method::PlayPause},
          {"Stop", Method::Stop}, {"Next", Method::Next},   {"Previous", Method::Previous},
      };
      for (const auto& [text, value] : kMethods) {
        if (name == text && h.method) h.method(value);
      }
      if (name == "Seek" && h.seek) {
        gint64 offset = 0;
        // GDBus has already checked the arguments against the XML, so the format fits. The offset
        // is signed and, by MPRIS, in microseconds: -5000000 means five seconds back.
        g_variant_get(parameters, "(x)", &offset);
        h.seek(offset);
      }
      if (name == "SetPosition" && h.set_position) {
        const char* track = nullptr;
        gint64 position = 0;
        // `&o` borrows the path from `parameters` without copying it, so `track` must not be
        // freed. The handler receives a std::string made from it.
        g_variant_get(parameters, "(&ox)", &track, &position);
        h.set_position(track, position);
      }
    } catch (...) {
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* player_get(GDBusConnection*, const char*, const char*, const char*,
                              const char* property, GError** error, gpointer data) noexcept {
    auto* self = static_cast<MprisObject*>(data);
    GVariant* value = nullptr;
    try {
      const std::string_view name = property;
      // Only a read of Position asks the position handler; other names pass 0, which
      // player_property ignores.
      const std::int64_t position =
          name == "Position" && self->handlers_.position ? self->handlers_.position() : 0;
      value = self->handlers_.properties
                  ? player_property(self->handlers_.properties(), name, position)
                  : nullptr;
    } catch (...) {
      value = nullptr;
    }
    // An unknown name, an unset properties handler and a handler that threw all end here with the
    // same error.
    if (!value) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    }
    return value;
  }
};

// Takes its own reference to the connection, so the destructor can still unregister after the
// caller has dropped theirs.
MprisObject::MprisObject(GDBusConnection* connection, MprisIdentity identity,
                         MprisHandlers handlers)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      identity_(std::move(identity)),
      handlers_(std::move(handlers)) {}

// Exports both interfaces or neither. If the second registration fails, the early return destroys
// `object`, and its destructor withdraws the first.
Result<std::unique_ptr<MprisObject>> MprisObject::export_on(GDBusConnection* connection,
                                                            MprisIdentity identity,
                                                            MprisHandlers handlers) {
  GDBusNodeInfo* info = node_info();
  if (!info) return fail("the player's interface description does not parse");
  std::unique_ptr<MprisObject> object(
      new MprisObject(connection, std::move(identity), std::move(handlers)));
  static const GDBusInterfaceVTable root{
      MprisCalls::root_method, MprisCalls::root_property, nullptr, {}};
  static const GDBusInterfaceVTable player{
      MprisCalls::player_method, MprisCalls::player_get, nullptr, {}};
  const std::pair<const char*, const GDBusInterfaceVTable*> interfaces[] = {
      {kRootInterface, &root}, {kPlayerInterface, &player}};
  for (const auto& [name, vtable] : interfaces) {
    g_autoptr(GError) error = nullptr;
    // GDBus keeps object.get() as user data and, with no free function given, does not own it.
    // Moving the unique_ptr to the caller leaves that address unchanged.
    const guint id = g_dbus_connection_register_object(
        connection, kObjectPath.data(), g_dbus_node_info_lookup_interface(info, name), vtable,
        object.get(), nullptr, &error);
    if (id == 0) return fail(std::string("cannot export the player: ") + error->message);
    object->registrations_.push_back(id);
  }
  return object;
}

MprisObject::~MprisObject() {
  // Unregistering needs a live connection, so our reference is released last.
  for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
  g_object_unref(connection_);
}

// Values come from `now`, not from the handlers. Position does not belong in `names`, as it would
// go out as 0. The null after the builder is an empty list of invalidated names, because the
// signal carries the new values themselves.
void MprisObject::emit_changed(const PlayerProperties& now,
                               const std::vector<std::string_view>& names) {
  // Returning before the builder is set up leaves nothing to clear.
  if (names.empty()) return;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
  for (std::string_view name : names) {
    if (GVariant* value = player_property(now, name, 0)) {
      // A string_view need not end in a NUL, so the name is copied first; the temporary lasts
      // until the builder has made its own copy.
      g_variant_builder_add(&changed, "{sv}", std::string(name).c_str(), value);
    }
  }
  (void)g_dbus_connection_emit_signal(
      connection_, nullptr, kObjectPath.data(), "org.freedesktop.DBus.Properties",
      "PropertiesChanged", g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, nullptr),
      nullptr);
}

// Varargs convert nothing to fit the format, so the value must be 64 bits wide to match `x`. MPRIS
// counts it in microseconds: 90000000 is a minute and a half.
void MprisObject::emit_seeked(std::int64_t position) {
  (void)g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath.data(), kPlayerInterface,
                                      "Seeked", g_variant_new("(x)", position), nullptr);
}

}  // namespace kevo::player
