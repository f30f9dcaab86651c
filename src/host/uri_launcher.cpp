#include "host/uri_launcher.h"

#include <gio/gio.h>

#include "host/gobject_ptr.h"
#include "host/session_bus_address.h"

namespace kevo::host {

Result<void> launch_default_for_uri(const std::string& uri,
                                    const std::vector<EnvironmentChange>& environment) {
  auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  // The program gets the bus as the session gave it to us, not the address
  // only this process can follow.
  if (auto bus = real_session_bus_address()) {
    g_app_launch_context_setenv(context.get(), "DBUS_SESSION_BUS_ADDRESS", bus->c_str());
  } else {
    g_app_launch_context_unsetenv(context.get(), "DBUS_SESSION_BUS_ADDRESS");
  }
  for (const auto& change : environment) {
    if (change.value) {
      g_app_launch_context_setenv(context.get(), change.name.c_str(), change.value->c_str());
    } else {
      g_app_launch_context_unsetenv(context.get(), change.name.c_str());
    }
  }
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error)) {
    return fail(error ? error->message : "no program handles " + uri);
  }
  return {};
}

}  // namespace kevo::host
