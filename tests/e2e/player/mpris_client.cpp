/*
 * Reads and controls a media player over D-Bus with blocking calls, each bounded at 5000 ms.
 * Property reads go through `property`, and the typed readers on top of it check the variant's
 * type before unpacking it, so a failed call and an unexpected type both come back as an empty
 * result. Seeked signals take another path: GLib queues them until a main context runs, the
 * subscription's callback then appends each position to `seeked_`, and `seeked_to` searches that
 * list.
 */
#include "mpris_client.h"

namespace kevo::e2e {
namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";

// "Player" gives "org.mpris.MediaPlayer2.Player"; an empty string gives the root interface, with
// no trailing dot.
std::string interface_name(const std::string& interface) {
  return interface.empty() ? "org.mpris.MediaPlayer2" : "org.mpris.MediaPlayer2." + interface;
}

}  // namespace

MprisClient::MprisClient(GDBusConnection* connection, std::string bus_name)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), bus_name_(std::move(bus_name)) {
  // The null sender matches any connection on the bus, so signals are not filtered by `bus_name_`.
  // The callback holds a plain `this`, which is why the destructor must unsubscribe.
  seeked_subscription_ = g_dbus_connection_signal_subscribe(
      connection_, nullptr, "org.mpris.MediaPlayer2.Player", "Seeked", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* body,
         gpointer data) {
        gint64 position = 0;
        g_variant_get(body, "(x)", &position);
        static_cast<MprisClient*>(data)->seeked_.push_back(position);
      },
      this, nullptr);
}

MprisClient::~MprisClient() {
  // The subscription id belongs to this connection, so it is given back before the reference is
  // dropped.
  g_dbus_connection_signal_unsubscribe(connection_, seeked_subscription_);
  g_object_unref(connection_);
}

// Both bounds are inclusive: 20'000'000 with a tolerance of 300'000 accepts 19'700'000 to
// 20'300'000. Positions stay in the list, so an earlier seek can match again.
bool MprisClient::seeked_to(std::int64_t position, std::int64_t tolerance) {
  // Delivers what is already queued without blocking; to wait for a signal still to come, call
  // this repeatedly.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  for (std::int64_t seen : seeked_) {
    if (seen >= position - tolerance && seen <= position + tolerance) return true;
  }
  return false;
}

std::vector<std::string> MprisClient::player_names() const {
  std::vector<std::string> names;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return names;
  g_autoptr(GVariantIter) iter = nullptr;
  g_variant_get(reply, "(as)", &iter);
  const char* name = nullptr;
  // "&s" lends a pointer into the reply, so a name that is kept has to be copied into the vector.
  while (g_variant_iter_next(iter, "&s", &name)) {
    if (std::string_view(name).starts_with("org.mpris.MediaPlayer2.")) names.emplace_back(name);
  }
  return names;
}

// The caller owns the returned reference, already unwrapped from its "v" box, and must release it.
GVariant* MprisClient::property(const std::string& interface, const std::string& name) const {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, bus_name_.c_str(), kPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface_name(interface).c_str(), name.c_str()), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  return value;
}

std::optional<std::string> MprisClient::text(const std::string& interface,
                                             const std::string& name) const {
  g_autoptr(GVariant) value = property(interface, name);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
  return g_variant_get_string(value, nullptr);
}

std::optional<bool> MprisClient::flag(const std::string& interface, const std::string& name) const {
  g_autoptr(GVariant) value = property(interface, name);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(value) != FALSE;
}

std::optional<std::int64_t> MprisClient::position() const {
  g_autoptr(GVariant) value = property("Player", "Position");
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) return std::nullopt;
  return g_variant_get_int64(value);
}

std::optional<std::string> MprisClient::metadata_text(const std::string& key) const {
  g_autoptr(GVariant) metadata = property("Player", "Metadata");
  if (!metadata) return std::nullopt;
  g_autoptr(GVariant) value = g_variant_lookup_value(metadata, key.c_str(), nullptr);
  if (!value) return std::nullopt;
  // Track ids are object paths, a separate D-Bus type from strings, though `g_variant_get_string`
  // reads both.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(value, nullptr);
  }
  return std::nullopt;
}

std::vector<std::string> MprisClient::metadata_artists() const {
  std::vector<std::string> artists;
  g_autoptr(GVariant) metadata = property("Player", "Metadata");
  if (!metadata) return artists;
  g_autoptr(GVariant) value =
      g_variant_lookup_value(metadata, "xesam:artist", G_VARIANT_TYPE_STRING_ARRAY);
  if (!value) return artists;
  // Only the array is allocated here; its strings belong to `value`, hence the plain free and the
  // copies.
  g_autofree const char** list = g_variant_get_strv(value, nullptr);
  for (const char** a = list; a && *a; ++a) artists.emplace_back(*a);
  return artists;
}

// A floating `body`, fresh from `g_variant_new`, is consumed by the call, so callers don't release
// it.
bool MprisClient::call(const std::string& interface, const std::string& method,
                       GVariant* body) const {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, bus_name_.c_str(), kPath, interface_name(interface).c_str(), method.c_str(),
      body, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  return reply != nullptr;
}

}  // namespace kevo::e2e
