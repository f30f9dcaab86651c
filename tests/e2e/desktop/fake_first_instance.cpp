/*
 * Claims a bus name, exports one method under it and stores the arguments of each call it
 * receives. Incoming calls queue on a private main context, which runs only while wait_for_call or
 * the destructor iterates it. The handler thus runs on the waiting thread, and the recorded list
 * needs no lock.
 */
#include "fake_first_instance.h"

#include <stdexcept>

#include "bus_client.h"
#include "harness/wait.h"

namespace kevo::e2e {
namespace {

constexpr const char* kXml =
    "<node><interface name='org.SingleInstance.DBus'><method name='ExecuteCallback'>"
    "<arg name='argv' type='as' direction='in'/><arg name='cwd' type='s' direction='in'/>"
    "</method></interface></node>";

}  // namespace

void FakeFirstInstance::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                       const char*, GVariant* parameters,
                                       GDBusMethodInvocation* invocation, gpointer data) noexcept {
  auto* self = static_cast<FakeFirstInstance*>(data);
  Call call;
  g_autofree const char** argv = nullptr;
  const char* cwd = nullptr;
  // GDBus has checked the body against kXml before this runs. The strings are borrowed from
  // `parameters`, so they are copied into `call`; only the array itself is freed here.
  g_variant_get(parameters, "(^a&s&s)", &argv, &cwd);
  for (const char** a = argv; a && *a; ++a) call.argv.emplace_back(*a);
  call.cwd = cwd;
  self->calls_.push_back(std::move(call));
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

FakeFirstInstance::FakeFirstInstance(const std::string& bus_name, const std::string& object_path) {
  context_ = g_main_context_new();
  // Must precede the registration, which binds the handler to the thread-default context of that
  // moment.
  g_main_context_push_thread_default(context_);
  connection_ = connect_to_session_bus();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(
      connection_, object_path.c_str(), node->interfaces[0], &vtable, this, nullptr, &error);
  // Requested only after the object is exported, so whoever sees the name finds the method.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", bus_name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 answer = 0;
  if (reply) g_variant_get(reply, "(u)", &answer);
  if (registration_ == 0 || answer != 1) {
    throw std::runtime_error("the fake first instance could not take " + bus_name);
  }
}

FakeFirstInstance::~FakeFirstInstance() {
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  // Runs whatever unregistering and closing left queued before the context goes.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

bool FakeFirstInstance::wait_for_call(std::chrono::milliseconds timeout) {
  // Calls recorded earlier do not count: with one already stored, it takes a second to succeed.
  const std::size_t before = calls_.size();
  return wait_until(
      [&] {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        return calls_.size() > before;
      },
      timeout, std::chrono::milliseconds(5));
}

}  // namespace kevo::e2e
