/*
 * Takes the owned services through start, window notifications and stop in the order they were
 * added; only start_all can leave its loop early, because the other steps swallow exceptions
 * service by service.
 */
#include "host/service_registry.h"

namespace kevo::host {

void ServiceRegistry::add(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
}

Result<Startup> ServiceRegistry::start_all(Application& app, const OpenDisplay& open_display) {
  // An empty open_display counts as a display already open, so no service triggers the call.
  bool display_open = !open_display;
  for (auto& service : services_) {
    if (!display_open && service->start_needs() == StartNeeds::Display) {
      if (auto opened = open_display(); !opened) return std::unexpected(opened.error());
      display_open = true;
    }
    Result<Startup> started = Startup::Continue;
    try {
      started = service->start(app);
    } catch (const std::exception& e) {
      started = fail(e.what());
    }
    if (!started || *started == Startup::HandedOver) return started;
  }
  return Startup::Continue;
}

void ServiceRegistry::window_created(Window& window) {
  for (auto& service : services_) {
    try {
      service->window_created(window);
    } catch (...) {
    }
  }
}

void ServiceRegistry::window_event(Window& window, WindowEvent& event) {
  for (auto& service : services_) {
    try {
      service->window_event(window, event);
    } catch (...) {
    }
  }
}

void ServiceRegistry::stop_all(Application& app) {
  // This also reaches services whose start never ran because start_all returned early.
  for (auto& service : services_) {
    try {
      service->stop(app);
    } catch (...) {
    }
  }
}

}  // namespace kevo::host
