#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "host/web_view_owner.h"
#include "host/window_settings.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace kevo::host {

class Application;
class SignalConnection;

// One top-level window holding one web view, named by its label.
//
// show, hide, focus, close, evaluate and is_visible may be asked from any
// thread. Show, hide and focus asked on the main thread act at once; from
// another thread, and close always, they are posted to the event loop and
// carried out there in the order asked. Evaluate is posted too, except on
// the main thread with nothing posted waiting, where its turn is now.
// Geometry calls are for the main thread only (window-event hooks run there).
class Window final : public std::enable_shared_from_this<Window>, private WebViewOwner {
 public:
  using EventHandler = std::function<void(Window&, WindowEvent&)>;

  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  [[nodiscard]] const std::string& label() const override { return label_; }

  // Each does nothing once the window is gone.
  void show();
  void hide();
  void focus();
  void close();
  // Evaluates a script in the page without reading its result.
  void evaluate(std::string script);
  // The one call a caller waits for; the event loop answers it. Asked on the
  // main thread it is answered directly.
  [[nodiscard]] Result<bool> is_visible();

  // Main thread only. Sizes and positions are physical pixels.
  [[nodiscard]] Result<Size> inner_size() const override;
  [[nodiscard]] Result<Position> outer_position() const override;
  [[nodiscard]] Result<bool> is_maximized() const override;
  [[nodiscard]] Result<bool> is_minimized() const override;
  [[nodiscard]] Result<bool> is_decorated() const override;
  [[nodiscard]] Result<bool> is_fullscreen() const override;
  [[nodiscard]] Result<std::string> title() const override;
  [[nodiscard]] Result<void> set_inner_size(Size size);
  [[nodiscard]] Result<void> move_to(Position position);
  [[nodiscard]] Result<void> maximize();
  [[nodiscard]] Result<void> set_decorated(bool decorated);
  [[nodiscard]] Result<void> set_fullscreen(bool fullscreen);
  [[nodiscard]] std::vector<Monitor> monitors() const;
  [[nodiscard]] bool exists() const { return window_ != nullptr; }

  // Handlers of this window's own events, run after the services' hooks.
  void on_event(EventHandler handler);

  // Any thread; always posted. Starts loading `url` (absolute, or a path of
  // the built-in page scheme) in the top-level frame. A window that shares
  // another's web process starts it once that window's own load asked before
  // has started (see load_now).
  void load(std::string url);
  // Main thread. The address the view shows or is loading; empty before any.
  [[nodiscard]] std::string url() const;
  // Main thread. The view renders without the GPU from its next load.
  [[nodiscard]] Result<void> turn_off_hardware_acceleration();
  // Main thread. Runs each time the window is mapped on screen.
  void on_shown(std::function<void(Window&)> handler);

  // The web view, for host-internal wiring (scheme handler, command channel).
  [[nodiscard]] WebKitWebView* web_view() const { return web_view_; }

 private:
  friend class Application;
  friend struct WindowSignals;
  Window(Application& app, const WindowSettings& settings);

  // The top-level window with its settings, no content yet.
  [[nodiscard]] Result<void> build_frame();
  // The window as its web view's owner, held as weakly as the window itself.
  [[nodiscard]] std::weak_ptr<WebViewOwner> view_owner();
  // Puts the web view in.
  void attach(WebKitWebView* web_view);
  // The view's first load; `shares_process_with` is the window whose web
  // process the view shares, if any.
  void start_loading(std::string uri, const std::shared_ptr<Window>& shares_process_with);
  void load_now(std::string uri);
  void load_started();

  // What the view reports (WebViewOwner).
  void page_load(PageLoad kind, const std::string& uri) noexcept override;
  [[nodiscard]] FailureHandling load_failed(const LoadFailure& failure) noexcept override;
  void process_ended(ProcessEnd end) noexcept override;
  [[nodiscard]] bool takes_new_windows() const noexcept override;
  void new_window_asked(const std::string& uri) noexcept override;

  // Whether an operation asked on the main thread itself runs at once, waits
  // its turn on the loop behind what was posted before it, or runs at once
  // only when that is its turn (nothing posted waits).
  enum class OnMainThread { RunNow, Post, InTurn };
  void run_on_main(std::function<void(Window&)> op, OnMainThread on_main);
  void show_now();
  void realize_now();
  void hide_now();
  void focus_now();
  // Moves and resizes, once the window system's events at hand are handled.
  void geometry_changed();
  void report_geometry();
  void dispatch(WindowEvent& event);
  // Connects `handler` with this window as its data, for as long as the
  // window and `instance` both live.
  void connect_signal(void* instance, const char* signal, void (*handler)());
  void forget_widgets();
  [[nodiscard]] int scale() const;

  Application& app_;
  std::string label_;
  WindowSettings settings_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  std::vector<EventHandler> handlers_;
  std::weak_ptr<Window> shares_process_with_;
  // A load was asked of the view and has not reported load-started yet.
  bool load_unstarted_ = false;
  // Loads of the windows that share this one's web process, waiting for that.
  std::vector<std::pair<std::weak_ptr<Window>, std::string>> waiting_loads_;
  std::vector<std::function<void(Window&)>> shown_handlers_;
  std::optional<Position> last_position_;
  std::optional<Size> last_size_;
  unsigned geometry_source_ = 0;
  // Disconnected when the window is destroyed, or when this object goes first.
  std::vector<std::unique_ptr<SignalConnection>> signals_;
};

namespace bridge {

// Asks the page in `window` to run a bridge method (host/page_bridge.h names
// them). Any thread; returns at once, never waits for the page and reads
// nothing back. Failures are dropped: the channel is one-way.
void call_bridge(Window& window, std::string_view method);

}  // namespace bridge
}  // namespace kevo::host
