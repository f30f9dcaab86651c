/*
 * Creates the autostart entry when the service starts and forwards calls to it. Until then the
 * optional is empty, so is_enabled answers false while enable and disable fail with the fixed
 * message below.
 */
#include "desktop/autostart_service.h"

#include "host/application.h"

namespace kevo::desktop {
namespace {

constexpr const char* kNotStarted = "the launch-at-login service has not started";

}  // namespace

Result<host::Startup> AutostartService::start(host::Application& app) {
  autostart_.emplace(Autostart::from_environment(app.context().product_name));
  return host::Startup::Continue;
}

bool AutostartService::is_enabled() const {
  return autostart_ && autostart_->is_enabled();
}

Result<> AutostartService::enable() const {
  if (!autostart_) return fail(kNotStarted);
  return autostart_->enable();
}

Result<> AutostartService::disable() const {
  if (!autostart_) return fail(kNotStarted);
  return autostart_->disable();
}

}  // namespace kevo::desktop
