#pragma once

#include <string_view>

#include "host/result.h"
#include "host/window_event.h"

namespace kevo::host {

class Application;
class Window;

// What a service's start tells the application.
enum class Startup {
  Continue,
  // Another instance took over this launch: the process ends with status 0
  // before any later service starts or any window exists.
  HandedOver,
};

// A desktop service. Services are started in the order they were registered;
// each may hook window creation, window events and application exit.
class Service {
 public:
  virtual ~Service() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  [[nodiscard]] virtual Result<Startup> start(Application&) { return Startup::Continue; }
  virtual void window_created(Window&) {}
  virtual void window_event(Window&, WindowEvent&) {}
  // Runs when the application exits or restarts, before the process ends.
  virtual void stop(Application&) {}
};

}  // namespace kevo::host
