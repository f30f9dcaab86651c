#include "host/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/main_thread.h"
#include "host/web_layer.h"

namespace kevo::host {
namespace {

[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  // Windows and web views are not torn down one by one: the process ends
  // here and the web processes follow when their connection closes.
  std::_Exit(status);
}

GdkPixbuf* pixbuf_from(const std::optional<Image>& image) {
  if (!image || image->rgba.size() != std::size_t{image->width} * image->height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(image->rgba.data(), image->rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image->width),
      static_cast<int>(image->height), static_cast<int>(image->width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

Application::Application(Context context, LaunchInfo launch)
    : context_(std::move(context)), launch_(std::move(launch)) {}

// The application lives until the process ends (see end_process); GTK
// objects are left to the process exit.
Application::~Application() = default;

void Application::add_service(std::unique_ptr<Service> service) {
  services_.add(std::move(service));
}

void Application::set_setup(SetupStep setup) {
  setup_ = std::move(setup);
}

Result<void> Application::open_display() {
  if (display_open_) return {};
  // Shortcuts are X11 key grabs, so the windows live on X11 as well (under
  // Wayland that means XWayland).
  gdk_set_allowed_backends("x11");
  int argc = 1;
  char name[] = "kevo-desktop";
  char* args[] = {name, nullptr};
  char** argv = args;
  GError* error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "cannot open display";
    if (error) g_error_free(error);
    return fail(std::move(text));
  }
  display_open_ = true;
  // Desktops name the program after it (media controls, dialogs).
  g_set_application_name(context_.product_name.c_str());
  icon_ = pixbuf_from(context_.default_icon);
  return {};
}

std::optional<int> Application::build() {
  mark_main_thread();
  // The toolkit opens the display only when the first service that needs it
  // starts: a second launch is handed over by the single-instance service
  // before that, so it never connects to the display, maps nothing and never
  // builds the web engine (which waits for the first window).
  bool display_failed = false;
  auto open = [this, &display_failed]() -> Result<void> {
    auto opened = open_display();
    display_failed = !opened;
    return opened;
  };
  auto started = services_.start_all(*this, open);
  if (started && *started == Startup::HandedOver) return 0;
  if (started) {
    if (auto opened = open(); !opened) started = std::unexpected(opened.error());
  }
  if (!started && display_failed) {
    std::fprintf(stderr, "Failed to initialize gtk backend!: %s\n", started.error().text.c_str());
    return kFatalStatus;
  }
  if (!started) {
    std::fprintf(stderr, "error while running %s application: %s\n", context_.product_name.c_str(),
                 started.error().text.c_str());
    return kFatalStatus;
  }
  return std::nullopt;
}

WebEngine& Application::engine() {
  // Built for the first window, after the services' start steps and after
  // the first window is on screen: loading WebKit and the engine's start (its
  // context, the graphics probe) then overlap with the splash already shown.
  if (!engine_) {
    auto layer = load_web_layer();
    if (!layer) {
      std::fprintf(stderr, "%s: cannot load the web engine: %s\n", context_.product_name.c_str(),
                   layer.error().text.c_str());
      end_process(kFatalStatus);
    }
    engine_ = (*layer)->make_engine(context_);
  }
  return *engine_;
}

int Application::run() {
  // The setup step runs once, as soon as the loop is running.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) noexcept -> gboolean {
        auto* self = static_cast<Application*>(data);
        Result<void> result = fail("no setup step");
        try {
          result = self->setup_ ? self->setup_(*self) : Result<void>{};
        } catch (const std::exception& e) {
          result = fail(e.what());
        } catch (...) {
          result = fail("unknown failure");
        }
        if (!result) {
          std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                       result.error().text.c_str());
          end_process(kFatalStatus);
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // Session logout (and any service manager) ends a desktop program with
  // SIGTERM: leave through the exit sequence, so the services' exit steps
  // still run (the window state is saved, the bus name released).
  g_unix_signal_add(
      SIGTERM,
      [](gpointer data) noexcept -> gboolean {
        static_cast<Application*>(data)->exit(0);
        return G_SOURCE_CONTINUE;
      },
      this);
  gtk_main();
  return exit_status_;
}

void Application::exit(int status) {
  post_to_main([this, status] { run_exit_sequence(status); });
}

void Application::restart() {
  const bool main_thread = on_main_thread();
  if (exit_state_.request_restart() == RestartRequest::ExitInProgress) {
    // The exit under way ends the process as it was asked. On the main thread
    // it is further up this very stack, so waiting here would stop it for ever.
    if (main_thread) return;
  } else if (main_thread) {
    run_exit_sequence(0);
    return;  // only when an exit began meanwhile; it ends the process
  } else {
    post_to_main([this] { run_exit_sequence(0); });
  }
  // The requesting thread never runs again; the process ends on the loop.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void Application::run_exit_sequence(int status) {
  const auto kind = exit_state_.begin_exit();
  if (!kind) return;
  services_.stop_all(*this);
  if (*kind == ExitKind::Restart) {
    // Program file and arguments as this process was started; the
    // environment as it is now. A start that fails leaves no instance.
    if (auto program = launch_.program_file()) {
      std::vector<std::string> args;
      if (launch_.argv.size() > 1) args.assign(launch_.argv.begin() + 1, launch_.argv.end());
      if (!spawn_detached(*program, args)) {
        std::fprintf(stderr, "KevoMusic: could not start %s again\n", program->c_str());
      }
    }
    end_process(0);
  }
  exit_status_ = status;
  end_process(status);
}

std::string Application::resolve_url(const std::string& url) const {
  if (url.find("://") != std::string::npos || url.starts_with("data:")) return url;
  std::string path = url.starts_with('/') ? url.substr(1) : url;
  return context_.scheme + "://localhost/" + path;
}

Result<std::shared_ptr<Window>> Application::create_window(const WindowSettings& settings) {
  if (window(settings.label)) return fail("a window labelled " + settings.label + " exists");
  std::shared_ptr<Window> created(new Window(*this, settings));
  if (auto built = created->build_frame(); !built) return std::unexpected(built.error());
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(settings.label, created);
  }
  if (settings.visibility == Visibility::Hidden) {
    fill_window(*created);
    // Realized while hidden, so that showing it later only maps it: the
    // window system and rendering resources are ready when the page is.
    created->realize_now();
    return created;
  }
  // On screen at once, in its background colour, before the web engine and
  // any view exist. Its view follows on the loop's next turn, once the work
  // in hand is done: a window created next (main, by the setup step) starts
  // its load first, and the engine's start overlaps the frame on screen.
  // The services see the window when its view is in (window_created).
  created->show_now();
  gdk_display_flush(gdk_display_get_default());
  std::weak_ptr<Window> weak = created;
  post_to_main([this, weak] {
    if (auto shown = weak.lock()) fill_window(*shown);
  });
  return created;
}

void Application::fill_window(Window& window) {
  if (!window.exists()) return;
  const WindowSettings& settings = window.settings_;
  std::shared_ptr<Window> related;
  if (settings.share_process_with) related = this->window(*settings.share_process_with);
  WebKitWebView* view = engine().create_web_view(settings.init_script, window.view_owner(),
                                                 related ? related->web_view() : nullptr);
  window.attach(view);
  services_.window_created(window);
  window.start_loading(resolve_url(settings.url), related);
}

std::shared_ptr<Window> Application::window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> result;
  for (const auto& [label, window] : windows_) result.push_back(window);
  return result;
}

void Application::keep(std::shared_ptr<void> object) {
  kept_.push_back(std::move(object));
}

void Application::forget_window(const std::string& label) {
  std::shared_ptr<Window> gone;
  std::lock_guard lock(windows_mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    // Released outside the map but still under this scope: handles held by
    // handlers stay valid and report the window as gone.
    gone = std::move(it->second);
    windows_.erase(it);
  }
}

void Application::dispatch_window_event(Window& window, WindowEvent& event) {
  services_.window_event(window, event);
}

}  // namespace kevo::host
