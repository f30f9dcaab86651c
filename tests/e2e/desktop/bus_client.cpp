/*
 * Gives tests blocking D-Bus calls over a connection separate from GLib's shared session one, so
 * closing it disturbs no other user in the process. Both ways of calling a method block for up to
 * 20 seconds and pass their result through one helper. A failed call therefore comes back as data
 * in an Answer, while a missing bus or an unparsable body throws.
 */
#include "bus_client.h"

#include <stdexcept>

namespace kevo::e2e {
namespace {

// Takes over the reference to `reply` but leaves `error` to the caller. An empty reply has type
// "()", so an unset reply_type means failure.
BusClient::Answer answer_of(GVariant* reply, GError* error) {
  BusClient::Answer answer;
  if (reply) {
    answer.reply_type = g_variant_get_type_string(reply);
    g_variant_unref(reply);
  } else if (error) {
    g_autofree char* name = g_dbus_error_get_remote_error(error);
    // Errors raised locally, such as a time-out, carry no D-Bus name, so the message stands in.
    answer.error_name = name ? name : error->message;
  }
  return answer;
}

}  // namespace

GDBusConnection* connect_to_session_bus() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* connection = nullptr;
  if (address) {
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (!connection) {
    throw std::runtime_error(std::string("no session bus for the test: ") +
                             (error ? error->message : "no address"));
  }
  return connection;
}

BusClient::BusClient() : connection_(connect_to_session_bus()) {}

BusClient::~BusClient() {
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool BusClient::name_has_owner(const std::string& name) const {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // Stays FALSE when the call itself fails, so false means either unowned or unanswered.
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply, "(b)", &owned);
  return owned;
}

BusClient::Answer BusClient::call(const std::string& destination, const std::string& path,
                                  const std::string& interface, const std::string& method,
                                  const std::string& body) const {
  g_autoptr(GError) error = nullptr;
  // With no expected type the text decides the signature, so wrong bodies can be sent on purpose.
  // It must still be a tuple, such as `('/tmp',)`.
  GVariant* parameters = g_variant_parse(nullptr, body.c_str(), nullptr, nullptr, &error);
  if (!parameters) throw std::runtime_error("bad test body " + body);
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, destination.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters,
      nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  return answer_of(reply, error);
}

BusClient::Answer BusClient::execute_callback(const std::string& destination,
                                              const std::string& path,
                                              const std::vector<std::string>& argv,
                                              const std::string& cwd) const {
  GVariantBuilder arguments;
  // The fixed type lets an empty argv still form a valid array. {"good"} with "/" is sent as
  // (['good'], '/').
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& argument : argv) g_variant_builder_add(&arguments, "s", argument.c_str());
  g_autoptr(GError) error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, destination.c_str(), path.c_str(), "org.SingleInstance.DBus", "ExecuteCallback",
      g_variant_new("(ass)", &arguments, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 20000,
      nullptr, &error);
  return answer_of(reply, error);
}

}  // namespace kevo::e2e
