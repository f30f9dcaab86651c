#include "host/bus_name.h"

namespace kevo::host {
namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";

// The RequestName flag and answers of the D-Bus specification.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;
constexpr guint32 kAlreadyOwner = 4;

}  // namespace

Result<NameRequest> request_name(GDBusConnection* connection, const std::string& bus_name) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer = g_dbus_connection_call_sync(
      connection, kBusName, kBusPath, kBusInterface, "RequestName",
      g_variant_new("(su)", bus_name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!answer) {
    return fail(std::string("RequestName: ") + (error ? error->message : "unknown failure"));
  }
  guint32 reply = 0;
  g_variant_get(answer, "(u)", &reply);
  if (reply == kPrimaryOwner || reply == kAlreadyOwner) return NameRequest::granted;
  if (reply == kExists) return NameRequest::has_owner;
  return fail("RequestName answered " + std::to_string(reply));
}

void release_name(GDBusConnection* connection, const std::string& bus_name) {
  // Without a callback the call is sent with NO_REPLY_EXPECTED and nothing waits for it.
  g_dbus_connection_call(connection, kBusName, kBusPath, kBusInterface, "ReleaseName",
                         g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         -1, nullptr, nullptr, nullptr);
  // Closing does not flush what is queued; this waits only for the socket, not for the bus.
  (void)g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

}  // namespace kevo::host
