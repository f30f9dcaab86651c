#include "desktop/single_instance_bus.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "desktop/instance_name.h"

namespace kevo::desktop {
namespace {

// GError is converted once, here at the boundary.
std::unexpected<Error> failure(const char* what, const GError* error) {
  return fail(std::string(what) + ": " + (error ? error->message : "unknown failure"));
}

struct FreeText {
  void operator()(char* text) const { std::free(text); }
};

}  // namespace

Result<host::GObjectPtr<GDBusConnection>> connect_to_user_bus() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return failure("no user bus address", error);
  // A connection of our own rather than the process-wide shared one, so that nothing else in
  // the process (the web engine, the tray) shares its names or its lifetime.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) return failure("cannot connect to the user bus", error);
  return host::GObjectPtr<GDBusConnection>::adopt(connection);
}

void close_bus_connection(host::GObjectPtr<GDBusConnection>& connection) {
  if (!connection) return;
  (void)g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  connection.reset();
}

Result<> forward_launch(GDBusConnection* connection, const std::string& bus_name,
                        const std::string& object_path, const std::vector<std::string>& argv,
                        const std::string& cwd) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& argument : argv) {
    g_variant_builder_add(&arguments, "s", argument.c_str());
  }
  g_autoptr(GError) error = nullptr;
  // The default time-out of the bus library (25 s): the first instance answers as soon as its
  // callback has posted its window operations, and a hung one must not keep us for ever.
  g_autoptr(GVariant) answer = g_dbus_connection_call_sync(
      connection, bus_name.c_str(), object_path.c_str(), single_instance_interface,
      single_instance_method, g_variant_new("(ass)", &arguments, cwd.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!answer) return failure(single_instance_method, error);
  return {};
}

std::vector<std::string> utf8_arguments(const std::vector<std::string>& argv) {
  std::vector<std::string> result;
  result.reserve(argv.size());
  for (const std::string& argument : argv) {
    g_autofree char* valid =
        g_utf8_make_valid(argument.data(), static_cast<gssize>(argument.size()));
    result.emplace_back(valid);
  }
  return result;
}

std::string working_directory_text() {
  // getcwd fails (ENOENT) for a directory that has been removed; GLib's g_get_current_dir would
  // answer "/" instead, which is not what the first instance should be told.
  std::unique_ptr<char, FreeText> directory(::getcwd(nullptr, 0));
  if (!directory || !g_utf8_validate(directory.get(), -1, nullptr)) return {};
  return directory.get();
}

}  // namespace kevo::desktop
