#pragma once

#include <string_view>

#include "base/result.h"
#include "host/window_settings.h"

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

// What a service's start step needs from the desktop. The toolkit opens the
// display just before the first service that needs it, so a start that needs
// nothing (the single-instance check) runs before any connection to the
// display exists.
enum class StartNeeds {
  Display,
  Nothing,
};

// A desktop service. Services are started in the order they were registered;
// each may hook window creation, window events and application exit.
class Service {
 public:
  virtual ~Service() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  [[nodiscard]] virtual StartNeeds start_needs() const { return StartNeeds::Display; }
  [[nodiscard]] virtual Result<Startup> start(Application&) { return Startup::Continue; }
  // Runs once the window holds its web view, before the view's first load.
  // A window hidden at creation has not been shown yet; one shown at creation
  // is on screen already, since it is mapped before the web engine exists.
  virtual void window_created(Window&) {}
  virtual void window_event(Window&, WindowEvent&) {}
  // Runs when the application exits or restarts, before the process ends.
  virtual void stop(Application&) {}
};

}  // namespace kevo::host
