#include "desktop/single_instance_server.h"

#include <pthread.h>

#include <future>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/instance_name.h"

namespace kevo::desktop {
namespace {

// The object's introspection data: the one interface, its one method and the two in arguments.
std::string single_instance_introspection_xml() {
  return std::string("<node><interface name='") + single_instance_interface + "'><method name='" +
         single_instance_method +
         "'><arg name='argv' type='as' direction='in'/>"
         "<arg name='cwd' type='s' direction='in'/>"
         "</method></interface></node>";
}

// GDBus checks the body against the introspection data before the handler runs; the handler
// checks again so that a call it was not made for can never reach the callback.
void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer data) noexcept {
  if (std::string_view(single_instance_method) != method) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No such method: %s", method);
    return;
  }
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "ExecuteCallback takes (ass), not %s",
                                          g_variant_get_type_string(parameters));
    return;
  }
  std::vector<std::string> argv;
  std::string cwd;
  try {
    g_autoptr(GVariant) arguments = g_variant_get_child_value(parameters, 0);
    g_autoptr(GVariant) directory = g_variant_get_child_value(parameters, 1);
    const gsize count = g_variant_n_children(arguments);
    argv.reserve(count);
    for (gsize i = 0; i < count; ++i) {
      g_autoptr(GVariant) argument = g_variant_get_child_value(arguments, i);
      argv.emplace_back(g_variant_get_string(argument, nullptr));
    }
    cwd = g_variant_get_string(directory, nullptr);
    (*static_cast<SingleInstanceServer::Handler*>(data))(argv, cwd);
  } catch (...) {
    // A second launch is not a place to report anything; the caller still gets its reply.
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

constexpr GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

Result<std::unique_ptr<SingleInstanceServer>> SingleInstanceServer::start(
    GDBusConnection* connection, std::string object_path, Handler handler) {
  std::unique_ptr<SingleInstanceServer> server(new SingleInstanceServer());
  std::promise<Result<>> registered;
  std::future<Result<>> outcome = registered.get_future();
  server->context_ = g_main_context_new();
  server->loop_ = g_main_loop_new(server->context_, FALSE);
  server->connection_ = static_cast<GDBusConnection*>(g_object_ref(connection));
  server->thread_ =
      std::thread([raw = server.get(), object_path = std::move(object_path),
                   handler = std::move(handler), registered = std::move(registered)]() mutable {
        raw->run(raw->connection_, object_path, std::move(handler),
                 [&registered](Result<> result) { registered.set_value(std::move(result)); });
      });
  if (Result<> result = outcome.get(); !result) return std::unexpected(result.error());
  return server;
}

void SingleInstanceServer::run(GDBusConnection* connection, const std::string& object_path,
                               Handler handler, std::function<void(Result<>)> registered) {
  pthread_setname_np(pthread_self(), "single-instance");
  g_main_context_push_thread_default(context_);

  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node =
      g_dbus_node_info_new_for_xml(single_instance_introspection_xml().c_str(), &error);
  if (node) {
    // The handler lives on the heap until GDBus lets go of the registration.
    registration_ = g_dbus_connection_register_object(
        connection, object_path.c_str(),
        g_dbus_node_info_lookup_interface(node, single_instance_interface), &kVTable,
        new Handler(std::move(handler)),
        [](gpointer data) noexcept { delete static_cast<Handler*>(data); }, &error);
  }
  if (registration_ == 0) {
    registered(fail(std::string("cannot export the single-instance object: ") +
                    (error ? error->message : "unknown failure")));
  } else {
    registered({});
    g_main_loop_run(loop_);
  }
  g_main_context_pop_thread_default(context_);
}

SingleInstanceServer::~SingleInstanceServer() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  if (thread_.joinable()) {
    // The quit waits in the thread's context as a source of its own, so it is not lost when it
    // is asked before the thread has entered its loop.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) noexcept -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
  }
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_main_context_unref(context_);
  if (connection_) g_object_unref(connection_);
}

}  // namespace kevo::desktop
