#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "host/service.h"

namespace kevo::host {

// The application's services in registration order. Starts them in that
// order, tells each about windows and their events, and stops them all at
// exit. Plain logic: the application drives it from the event loop.
class ServiceRegistry {
 public:
  void add(std::unique_ptr<Service> service);

  using OpenDisplay = std::function<Result<void>()>;

  // Starts every service in order. `open_display` runs once, just before the
  // first service whose start needs the display. Stops at the first failure
  // (its text, the display's included) or at the first service that hands
  // the launch over to another instance.
  [[nodiscard]] Result<Startup> start_all(Application& app, const OpenDisplay& open_display = {});
  void window_created(Window& window);
  void window_event(Window& window, WindowEvent& event);
  // Every service's stop step, in registration order; one that throws does
  // not keep the others from stopping.
  void stop_all(Application& app);

  template <class T>
  [[nodiscard]] T* find() const {
    for (const auto& s : services_) {
      if (auto* typed = dynamic_cast<T*>(s.get())) return typed;
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<Service>> services_;
};

}  // namespace kevo::host
