/*
 * Launches the default handler for a URI through GIO, with the requested environment changes held
 * in a launch context so that this process's own environment stays as it is.
 */
#include "host/uri_launcher.h"

#include <gio/gio.h>

#include "host/gobject_ptr.h"

namespace kevo::host {

Result<void> launch_default_for_uri(const std::string& uri,
                                    const std::vector<EnvironmentChange>& environment) {
  auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  for (const auto& change : environment) {
    // A change without a value removes the variable for the launched program.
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
