#include "desktop/single_instance_service.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/instance_name.h"
#include "desktop/single_instance_server.h"
#include "host/application.h"
#include "host/bus_name.h"

namespace kevo::desktop {
namespace {

// GError is converted once, here at the boundary.
std::unexpected<Error> failure(const char* what, const GError* error) {
  return fail(std::string(what) + ": " + (error ? error->message : "unknown failure"));
}

struct FreeText {
  void operator()(char* text) const { std::free(text); }
};

// A connection of our own to the user bus (the address the environment gives, found the way
// GLib finds the session bus), registered with the bus so it can own names. Each call here waits
// for the bus's answer; none needs a main loop, since GDBus does its I/O on a worker thread.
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

// Closes the connection, flushing what is queued; failures are moot at that point.
void close_bus_connection(host::GObjectPtr<GDBusConnection>& connection) {
  if (!connection) return;
  (void)g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  connection.reset();
}

// Calls ExecuteCallback on the first instance and waits for its reply.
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

// The arguments as UTF-8: valid ones unchanged, bytes that are not UTF-8 replaced by U+FFFD, so
// every argument still arrives in its place.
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

// The working directory as UTF-8, or empty when it cannot be read (deleted, say) or is not
// valid UTF-8.
std::string working_directory_text() {
  // getcwd fails (ENOENT) for a directory that has been removed; GLib's g_get_current_dir would
  // answer "/" instead, which is not what the first instance should be told.
  std::unique_ptr<char, FreeText> directory(::getcwd(nullptr, 0));
  if (!directory || !g_utf8_validate(directory.get(), -1, nullptr)) return {};
  return directory.get();
}

}  // namespace

SingleInstanceService::SingleInstanceService(SecondLaunch on_second_launch)
    : on_second_launch_(std::move(on_second_launch)) {}

SingleInstanceService::~SingleInstanceService() {
  shut_down();
}

Result<host::Startup> SingleInstanceService::start(host::Application& app) {
  const std::string bus_name = single_instance_bus_name(app.context().identifier);
  const std::string object_path = single_instance_object_path(bus_name);

  // Every failure short of "the name has an owner" leaves this shell running without the
  // channel: it neither forwards nor receives launches.
  auto connection = connect_to_user_bus();
  if (!connection) return host::Startup::Continue;

  // The object is exported before the name is asked for, so a launch racing this one never
  // finds the name without the method behind it.
  auto server = SingleInstanceServer::start(
      connection->get(), object_path,
      [this, &app](const std::vector<std::string>& argv, const std::string& cwd) {
        if (on_second_launch_) on_second_launch_(app, argv, cwd);
      });
  if (!server) {
    close_bus_connection(*connection);
    return host::Startup::Continue;
  }

  auto request = host::request_name(connection->get(), bus_name);
  if (request && *request == host::NameRequest::granted) {
    bus_name_ = bus_name;
    connection_ = std::move(*connection);
    server_ = std::move(*server);
    return host::Startup::Continue;
  }
  server->reset();
  close_bus_connection(*connection);
  if (!request) return host::Startup::Continue;

  hand_over(app, bus_name, object_path);
  return host::Startup::HandedOver;
}

void SingleInstanceService::hand_over(const host::Application& app, const std::string& bus_name,
                                      const std::string& object_path) const {
  // A plain connection that asks for no name. Whatever happens to the call, this launch ends
  // with status 0; the first instance then simply is not brought forward.
  auto connection = connect_to_user_bus();
  if (!connection) return;
  (void)forward_launch(connection->get(), bus_name, object_path, utf8_arguments(app.launch().argv),
                       working_directory_text());
  close_bus_connection(*connection);
}

void SingleInstanceService::stop(host::Application&) {
  shut_down();
}

void SingleInstanceService::shut_down() {
  if (!connection_) return;
  host::release_name(connection_.get(), bus_name_);
  server_.reset();
  close_bus_connection(connection_);
}

}  // namespace kevo::desktop
