// The floor: the least a GTK 3 + WebKitGTK 4.1 program showing one page can
// cost. One window, one web view, one URL. The shell is measured against it.
//
//   floor URL [--eval SCRIPT]
//
// With --eval, every line read on standard input evaluates SCRIPT in the page
// and writes the CLOCK_REALTIME time (ns) at which evaluation was asked, one
// line each, so a benchmark can time script evaluation to the page.
//
// The window's X role turns from "floor" to "loaded" when the engine reports
// the first load finished, the moment the shell shows its main window at, so
// a benchmark watching the display sees both on one footing.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

struct Floor {
  WebKitWebView* view = nullptr;
  std::string script;
};

// The wall clock, the scale a page's performance.timeOrigin + performance.now() is on.
long long realtime_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) noexcept {
  auto* floor = static_cast<Floor*>(data);
  if ((condition & (G_IO_HUP | G_IO_ERR)) != 0 && (condition & G_IO_IN) == 0)
    return G_SOURCE_REMOVE;
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_free(line);
    return G_SOURCE_REMOVE;
  }
  g_free(line);
  const long long asked = realtime_ns();
  webkit_web_view_evaluate_javascript(floor->view, floor->script.c_str(),
                                      static_cast<gssize>(floor->script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  std::printf("%lld\n", asked);
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) noexcept {
  if (event != WEBKIT_LOAD_FINISHED) return;
  gtk_window_set_role(GTK_WINDOW(window), "loaded");
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), window);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor URL [--eval SCRIPT]\n");
    return 2;
  }
  Floor floor;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_role(GTK_WINDOW(window), "floor");
  floor.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(floor.view));
  g_signal_connect(floor.view, "load-changed", G_CALLBACK(on_load_changed), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(floor.view, argv[1]);
  gtk_widget_show_all(window);

  if (argc >= 4 && std::string(argv[2]) == "--eval") {
    floor.script = argv[3];
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &floor);
    g_io_channel_unref(in);
  }
  gtk_main();
  return 0;
}
