#include "host/window.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <utility>

#include "host/application.h"
#include "host/main_thread.h"
#include "host/page_bridge.h"
#include "host/signal_connection.h"
#include "host/web_layer.h"

namespace kevo::host {
namespace {

constexpr const char* kGone = "the window no longer exists";

// How long another thread waits for the event loop to answer a visibility
// query. The loop answers at once while it runs; the bound only matters when
// the loop has stopped (the process is exiting), where the caller must not
// hang for ever.
constexpr auto kQueryTimeout = std::chrono::seconds(5);

// Below the toolkit's own events (GDK_PRIORITY_EVENTS), above its layout and
// drawing: a window's moves and resizes are reported once the window system's
// events that arrived with them are handled.
constexpr int kAfterWindowEvents = G_PRIORITY_DEFAULT + 1;

// The window's own background, drawn from its first frame on, before any
// content exists.
void paint_background(GtkWidget* window, Rgb colour) {
  GtkCssProvider* css = gtk_css_provider_new();
  char rule[64];
  std::snprintf(rule, sizeof rule, "window { background-color: #%02x%02x%02x; }", colour.red,
                colour.green, colour.blue);
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

// GTK signal trampolines. They never throw: failures in handlers are dropped.
struct WindowSignals {
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    WindowEvent event = CloseRequested{};
    try {
      self->dispatch(event);
    } catch (...) {
    }
    return std::get<CloseRequested>(event).refused() ? TRUE : FALSE;
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) noexcept {
    static_cast<Window*>(data)->geometry_changed();
    return FALSE;
  }

  static gboolean on_geometry_settled(gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    self->geometry_source_ = 0;
    try {
      self->report_geometry();
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
  }

  static void on_map(GtkWidget*, gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    for (auto& handler : self->shown_handlers_) {
      try {
        handler(*self);
      } catch (...) {
      }
    }
  }

  static void on_destroy(GtkWidget*, gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    // The map may hold the last reference, and GTK destroys the web view only
    // after this handler: no handler of ours may reach the window past here.
    self->signals_.clear();
    self->forget_widgets();
    self->app_.forget_window(self->label_);
  }
};

Window::Window(Application& app, const WindowSettings& settings)
    : app_(app), label_(settings.label), settings_(settings) {}

Window::~Window() {
  if (geometry_source_ != 0) g_source_remove(geometry_source_);
}

Result<void> Window::build_frame() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return fail("unable to create the window " + label_);
  window_ = window;

  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, settings_.title.c_str());
  // The label doubles as the X window role, which tells the three windows
  // apart for session managers and for our end-to-end tests.
  gtk_window_set_role(w, label_.c_str());
  gtk_window_set_default_size(w, settings_.inner_size.width, settings_.inner_size.height);
  if (settings_.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = settings_.min_inner_size->width;
    hints.min_height = settings_.min_inner_size->height;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!settings_.resizable) {
    // A window the user cannot resize takes its size from its content's
    // request. Until the web view is in, the window itself carries it.
    gtk_widget_set_size_request(window, settings_.inner_size.width, settings_.inner_size.height);
  }
  gtk_window_set_resizable(w, settings_.resizable);
  gtk_window_set_decorated(w, settings_.decorated);
  if (settings_.always_on_top) {
    gtk_window_set_keep_below(w, FALSE);
    gtk_window_set_keep_above(w, TRUE);
  }
  gtk_window_set_skip_taskbar_hint(w, settings_.skip_taskbar);
  if (settings_.placement == Placement::Centred) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = app_.default_icon()) gtk_window_set_icon(w, icon);
  if (settings_.background) paint_background(window, *settings_.background);

  connect_signal(window, "delete-event", G_CALLBACK(WindowSignals::on_delete));
  connect_signal(window, "configure-event", G_CALLBACK(WindowSignals::on_configure));
  connect_signal(window, "destroy", G_CALLBACK(WindowSignals::on_destroy));
  return {};
}

void Window::attach(WebKitWebView* web_view) {
  if (!window_) return;
  web_view_ = web_view;
  if (!settings_.resizable) {
    gtk_widget_set_size_request(window_, -1, -1);
    gtk_widget_set_size_request(GTK_WIDGET(web_view), settings_.inner_size.width,
                                settings_.inner_size.height);
  }
  // Until the page paints, the view shows this instead of white.
  if (settings_.background) web_layer().set_background(web_view, *settings_.background);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view));
  gtk_widget_show(GTK_WIDGET(web_view));
  web_layer().connect_view(web_view, view_owner());
  connect_signal(window_, "map", G_CALLBACK(WindowSignals::on_map));
}

std::weak_ptr<WebViewOwner> Window::view_owner() {
  // The base is private, so the conversion happens here, on the window's own
  // ownership.
  return std::shared_ptr<WebViewOwner>(shared_from_this(), static_cast<WebViewOwner*>(this));
}

void Window::start_loading(std::string uri, const std::shared_ptr<Window>& shares_process_with) {
  shares_process_with_ = shares_process_with;
  load_now(std::move(uri));
}

void Window::load_now(std::string uri) {
  if (!web_view_) return;
  // A view sharing another's web process starts a load only once a load
  // asked of that view before has started. Before a navigation goes on,
  // WebKit registers its site for the web process with the network process,
  // but for a site it already sent for that process it goes on without
  // waiting for the first reply. So two related views loading one site at
  // once let the second view's request reach the network process before the
  // site is registered there; the network process then has the shared web
  // process killed ("does not have cookie access"), no web-process-terminated
  // is emitted, and the hidden views never load again. Load-started comes
  // only once the first navigation was allowed, so after it the site is
  // registered. This can go once WebKit waits for its own pending reply. To
  // tell: without the wait, the end-to-end case
  // Recovery.TheMiniPlayerShowsItsOfflineStateAndComesBackWithMain fails now
  // and then (one run in three with WebKit 2.50); once it passes run after
  // run without it, the wait has no more to do.
  if (auto shared = shares_process_with_.lock(); shared && shared->load_unstarted_) {
    shared->waiting_loads_.emplace_back(weak_from_this(), std::move(uri));
    return;
  }
  load_unstarted_ = true;
  web_layer().load(web_view_, uri);
}

void Window::load_started() {
  load_unstarted_ = false;
  for (auto& [window, uri] : std::exchange(waiting_loads_, {})) {
    if (auto waiting = window.lock()) waiting->load_now(std::move(uri));
  }
}

void Window::page_load(PageLoad kind, const std::string& uri) noexcept {
  if (!web_view_) return;
  try {
    if (kind == PageLoad::Started) load_started();
    if (settings_.on_page_load) settings_.on_page_load(*this, kind, uri);
  } catch (...) {
  }
}

FailureHandling Window::load_failed(const LoadFailure& failure) noexcept {
  if (!web_view_ || !settings_.on_load_failure) return FailureHandling::Default;
  try {
    return settings_.on_load_failure(*this, failure);
  } catch (...) {
    return FailureHandling::Default;
  }
}

void Window::process_ended(ProcessEnd end) noexcept {
  if (!web_view_ || !settings_.on_process_end) return;
  try {
    settings_.on_process_end(*this, end);
  } catch (...) {
  }
}

bool Window::takes_new_windows() const noexcept {
  return web_view_ && settings_.on_new_window;
}

void Window::new_window_asked(const std::string& uri) noexcept {
  if (!takes_new_windows()) return;
  try {
    settings_.on_new_window(*this, uri);
  } catch (...) {
  }
}

void Window::connect_signal(void* instance, const char* signal, void (*handler)()) {
  signals_.push_back(std::make_unique<SignalConnection>(
      instance, g_signal_connect(instance, signal, handler, this)));
}

void Window::forget_widgets() {
  window_ = nullptr;
  web_view_ = nullptr;
  if (geometry_source_ != 0) g_source_remove(std::exchange(geometry_source_, 0));
}

int Window::scale() const {
  return window_ ? gtk_widget_get_scale_factor(window_) : 1;
}

void Window::run_on_main(std::function<void(Window&)> op, OnMainThread on_main) {
  if (on_main == OnMainThread::RunNow && on_main_thread()) {
    op(*this);
    return;
  }
  // Posted work holds a weak reference: it does nothing once the window's
  // owner has let it go.
  std::weak_ptr<Window> weak = weak_from_this();
  auto guarded = [weak, op = std::move(op)] {
    if (auto self = weak.lock()) op(*self);
  };
  if (on_main == OnMainThread::InTurn) {
    run_in_turn(std::move(guarded));
  } else {
    post_to_main(std::move(guarded));
  }
}

void Window::realize_now() {
  if (window_) gtk_widget_realize(window_);
}

void Window::show_now() {
  if (window_) gtk_widget_show(window_);
}

void Window::hide_now() {
  if (window_) gtk_widget_hide(window_);
}

void Window::focus_now() {
  if (!window_) return;
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window || !gtk_widget_get_visible(window_)) return;
  // Asks the window manager to raise the window and give it the keyboard
  // focus; un-minimising is left to the window manager's handling of this.
  gdk_window_focus(gdk_window, gtk_get_current_event_time());
}

void Window::show() {
  run_on_main([](Window& w) { w.show_now(); }, OnMainThread::RunNow);
}

void Window::hide() {
  run_on_main([](Window& w) { w.hide_now(); }, OnMainThread::RunNow);
}

void Window::focus() {
  run_on_main([](Window& w) { w.focus_now(); }, OnMainThread::RunNow);
}

void Window::close() {
  run_on_main(
      [](Window& w) {
        // The same path as the window manager's close button, so the close
        // handler of the window can refuse it. GTK ignores a window that was
        // never realized; every window here is realized when it is created.
        if (w.window_) gtk_window_close(GTK_WINDOW(w.window_));
      },
      OnMainThread::Post);
}

void Window::evaluate(std::string script) {
  run_on_main(
      [script = std::move(script)](Window& w) {
        if (w.web_view_) web_layer().evaluate(w.web_view_, script);
      },
      OnMainThread::InTurn);
}

void Window::load(std::string url) {
  run_on_main([url = std::move(url)](Window& w) { w.load_now(w.app_.resolve_url(url)); },
              OnMainThread::Post);
}

std::string Window::url() const {
  return web_view_ ? web_layer().uri(web_view_) : "";
}

Result<void> Window::turn_off_hardware_acceleration() {
  if (!web_view_) return fail(kGone);
  web_layer().turn_off_hardware_acceleration(web_view_);
  return {};
}

void Window::on_shown(std::function<void(Window&)> handler) {
  shown_handlers_.push_back(std::move(handler));
}

void bridge::call_bridge(Window& window, std::string_view method) {
  window.evaluate(bridge_script(method));
}

Result<bool> Window::is_visible() {
  if (on_main_thread()) {
    if (!window_) return fail(kGone);
    return gtk_widget_get_visible(window_) != FALSE;
  }
  auto answer = std::make_shared<std::promise<Result<bool>>>();
  auto future = answer->get_future();
  std::weak_ptr<Window> weak = weak_from_this();
  post_to_main([weak, answer] {
    auto self = weak.lock();
    if (!self || !self->window_) {
      answer->set_value(fail(kGone));
      return;
    }
    answer->set_value(gtk_widget_get_visible(self->window_) != FALSE);
  });
  if (future.wait_for(kQueryTimeout) != std::future_status::ready) {
    return fail("the event loop did not answer");
  }
  return future.get();
}

Result<Size> Window::inner_size() const {
  if (!window_) return fail(kGone);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const int s = scale();
  return Size{width * s, height * s};
}

Result<Position> Window::outer_position() const {
  if (!window_) return fail(kGone);
  const int s = scale();
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window && gtk_widget_get_mapped(window_)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    return Position{frame.x * s, frame.y * s};
  }
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return Position{x * s, y * s};
}

Result<bool> Window::is_maximized() const {
  if (!window_) return fail(kGone);
  // GTK's own copy, kept from the window's window-state events; no round
  // trip to the window system. The moves and resizes of maximising come
  // before that event, and are reported after it (geometry_changed).
  return gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> Window::is_minimized() const {
  if (!window_) return fail(kGone);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window) return false;
  return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> Window::is_decorated() const {
  if (!window_) return fail(kGone);
  return gtk_window_get_decorated(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> Window::is_fullscreen() const {
  if (!window_) return fail(kGone);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window) return false;
  return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<std::string> Window::title() const {
  if (!window_) return fail(kGone);
  const char* title = gtk_window_get_title(GTK_WINDOW(window_));
  return std::string(title ? title : "");
}

Result<void> Window::set_inner_size(Size size) {
  if (!window_) return fail(kGone);
  const int s = scale();
  const int width = size.width / s, height = size.height / s;
  if (!settings_.resizable) {
    settings_.inner_size = Size{width, height};
    gtk_widget_set_size_request(web_view_ ? GTK_WIDGET(web_view_) : window_, width, height);
  }
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  return {};
}

Result<void> Window::move_to(Position position) {
  if (!window_) return fail(kGone);
  const int s = scale();
  gtk_window_move(GTK_WINDOW(window_), position.x / s, position.y / s);
  return {};
}

Result<void> Window::maximize() {
  if (!window_) return fail(kGone);
  gtk_window_maximize(GTK_WINDOW(window_));
  return {};
}

Result<void> Window::set_decorated(bool decorated) {
  if (!window_) return fail(kGone);
  gtk_window_set_decorated(GTK_WINDOW(window_), decorated);
  return {};
}

Result<void> Window::set_fullscreen(bool fullscreen) {
  if (!window_) return fail(kGone);
  if (fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
  return {};
}

std::vector<Monitor> Window::monitors() const {
  std::vector<Monitor> result;
  GdkDisplay* display = window_ ? gtk_widget_get_display(window_) : gdk_display_get_default();
  if (!display) return result;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int s = gdk_monitor_get_scale_factor(monitor);
    result.push_back(Monitor{{area.x * s, area.y * s}, {area.width * s, area.height * s}});
  }
  return result;
}

void Window::geometry_changed() {
  // While maximising, the window manager (openbox) delivers the moves and
  // resizes before it changes the window's _NET_WM_STATE, and GTK learns the
  // window is maximised only from that later event. All of them come in one
  // burst, so reported once the toolkit has handled what arrived, a
  // maximising resize is seen as maximised, not as the user's own size.
  if (geometry_source_ != 0 || !window_) return;
  geometry_source_ =
      g_idle_add_full(kAfterWindowEvents, WindowSignals::on_geometry_settled, this, nullptr);
}

void Window::report_geometry() {
  if (auto position = outer_position(); position && last_position_ != *position) {
    last_position_ = *position;
    WindowEvent event = Moved{*position};
    dispatch(event);
  }
  if (auto size = inner_size(); size && last_size_ != *size) {
    last_size_ = *size;
    WindowEvent event = Resized{*size};
    dispatch(event);
  }
}

void Window::on_event(EventHandler handler) {
  handlers_.push_back(std::move(handler));
}

void Window::dispatch(WindowEvent& event) {
  app_.dispatch_window_event(*this, event);
  for (auto& handler : handlers_) {
    try {
      handler(*this, event);
    } catch (...) {
    }
  }
}

}  // namespace kevo::host
