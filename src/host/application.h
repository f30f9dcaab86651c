#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/context.h"
#include "host/exit_state.h"
#include "host/launch_info.h"
#include "base/result.h"
#include "host/service.h"
#include "host/service_registry.h"
#include "host/window.h"
#include "host/window_settings.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kevo::host {

class WebEngine;

// The application: its services in registration order, its windows by label
// and the event loop. Built once; `run` owns the main thread until exit.
class Application {
 public:
  using SetupStep = std::function<Result<void>(Application&)>;

  // Fatal start-up failures, each with its message; `run` and `build` print
  // them and the process ends with status 101.
  static constexpr int kFatalStatus = 101;

  Application(Context context, LaunchInfo launch);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void add_service(std::unique_ptr<Service> service);
  void set_setup(SetupStep setup);

  // Creates the event loop and starts the services in order. Returns the
  // exit status when start-up ended the process early (a handed-over second
  // launch: 0; a fatal failure: 101, message already written).
  [[nodiscard]] std::optional<int> build();
  // Runs the loop; returns the status the application exits with.
  [[nodiscard]] int run();

  // Any thread. The exit sequence runs on the main loop: every service's
  // stop step, in registration order, then the loop ends with `status`.
  void exit(int status);
  // Any thread. Exit steps, then the program is started anew with the same
  // arguments and environment, and this process ends with status 0. Asked
  // from another thread, the calling thread never returns. Asked while an
  // exit is already running, it changes nothing: that exit ends the process
  // without a restart (on the main thread the call returns to it at once).
  void restart();

  // Main thread. Creates a window with its web view; services see it once
  // the view is in, before its first load (see Service::window_created).
  [[nodiscard]] Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings);
  // Any thread.
  [[nodiscard]] std::shared_ptr<Window> window(std::string_view label) const;
  [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const;

  // Keeps an object alive as long as the application (the tray, say).
  void keep(std::shared_ptr<void> object);

  [[nodiscard]] const Context& context() const { return context_; }
  [[nodiscard]] const LaunchInfo& launch() const { return launch_; }
  [[nodiscard]] GdkPixbuf* default_icon() const { return icon_; }

  template <class T>
  [[nodiscard]] T* service() const {
    return services_.find<T>();
  }

 private:
  friend class Window;
  friend struct WindowSignals;
  void forget_window(const std::string& label);
  void dispatch_window_event(Window& window, WindowEvent& event);
  void run_exit_sequence(int status);
  [[nodiscard]] std::string resolve_url(const std::string& url) const;
  [[nodiscard]] Result<void> open_display();
  [[nodiscard]] WebEngine& engine();
  // Its web view, with the page loading.
  void fill_window(Window& window);

  Context context_;
  LaunchInfo launch_;
  ServiceRegistry services_;
  SetupStep setup_;
  std::unique_ptr<WebEngine> engine_;
  GdkPixbuf* icon_ = nullptr;
  bool display_open_ = false;
  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  std::vector<std::shared_ptr<void>> kept_;
  int exit_status_ = 0;
  ExitState exit_state_;
};

}  // namespace kevo::host
