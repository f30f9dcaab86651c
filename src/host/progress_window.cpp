/*
 * Builds a small GTK window with a progress bar and a cancel button, and keeps its state in a heap
 * object whose address the signal callbacks receive. Button, Escape and window close all lead to
 * cancel(), which tells the task and then destroys the window; close() and the destructor go
 * straight to destroy(). An empty window pointer marks the closed state, and later calls check it.
 */
#include "host/progress_window.h"

#include <gtk/gtk.h>

#include "host/gobject_ptr.h"
#include "host/main_thread.h"
#include "host/signal_connection.h"

namespace kevo::host {

struct ProgressWindow::Widgets {
  GObjectPtr<GtkWidget> window;
  GtkWidget* heading = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* detail = nullptr;
  std::function<void()> on_cancel;
  SignalConnection cancel_clicked;
  SignalConnection delete_event;
  SignalConnection key_press;

  // Cancel once, then close: the task is told before the window goes.
  void cancel() {
    if (!window) return;
    // The callback is taken out before it is called, so it cannot run twice, even if it closes
    // this window itself; destroy() then finds nothing left to do.
    if (auto notify = std::exchange(on_cancel, nullptr)) notify();
    destroy();
  }

  void destroy() {
    if (!window) return;
    // The connections go first, while the widgets they belong to still exist and before
    // destruction can emit anything to them.
    cancel_clicked = {};
    delete_event = {};
    key_press = {};
    gtk_widget_destroy(window.get());
    window = {};
  }
};

namespace {

extern "C" void on_cancel_clicked(GtkButton*, gpointer data) noexcept {
  static_cast<ProgressWindow::Widgets*>(data)->cancel();
}

extern "C" gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  static_cast<ProgressWindow::Widgets*>(data)->cancel();
  return TRUE;  // destroyed by cancel() already
}

extern "C" gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
  // Other keys go on to GTK's own handling, which moves the focus and presses the button.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<ProgressWindow::Widgets*>(data)->cancel();
  return TRUE;
}

}  // namespace

std::shared_ptr<ProgressWindow> ProgressWindow::open(Options options) {
  std::shared_ptr<ProgressWindow> self(new ProgressWindow());
  self->widgets_ = std::make_unique<Widgets>();
  Widgets& w = *self->widgets_;
  w.on_cancel = std::move(options.on_cancel);

  // GTK owns a toplevel's first reference and drops it in gtk_widget_destroy, so a reference of
  // our own is held besides.
  w.window = GObjectPtr<GtkWidget>::ref(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(w.window.get());
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_role(window, options.role.c_str());
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(window, 380, -1);
  gtk_container_set_border_width(GTK_CONTAINER(window), 16);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  w.heading = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(w.heading), 0);
  w.bar = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(w.bar), TRUE);
  // Each pulse moves the block by a twentieth of the bar, and only show() pulses, so the bar moves
  // no faster than progress is reported.
  gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(w.bar), 0.05);
  w.detail = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(w.detail), 0);
  GtkWidget* cancel = gtk_button_new_with_label(options.cancel_label.c_str());
  gtk_widget_set_halign(cancel, GTK_ALIGN_END);
  gtk_box_pack_start(GTK_BOX(box), w.heading, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), w.bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), w.detail, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), cancel, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  w.cancel_clicked = SignalConnection(
      cancel, g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel_clicked), &w));
  w.delete_event =
      SignalConnection(window, g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &w));
  w.key_press = SignalConnection(
      window, g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), &w));
  gtk_widget_show_all(w.window.get());
  gtk_widget_grab_focus(cancel);
  gtk_window_present(window);
  return self;
}

ProgressWindow::~ProgressWindow() {
  // The widgets are still null if their allocation in open() failed.
  if (widgets_) widgets_->destroy();
}

void ProgressWindow::show(const ProgressContent& content) {
  // Once the window is destroyed the label and bar pointers dangle, so a late report must stop
  // here.
  if (!widgets_->window) return;
  gtk_label_set_text(GTK_LABEL(widgets_->heading), content.heading.c_str());
  auto* bar = GTK_PROGRESS_BAR(widgets_->bar);
  if (content.fraction) {
    gtk_progress_bar_set_fraction(bar, *content.fraction);
  } else {
    gtk_progress_bar_pulse(bar);
  }
  // With a null text GTK would print the percentage; a space keeps the line blank.
  gtk_progress_bar_set_text(bar, content.bar_text.empty() ? " " : content.bar_text.c_str());
  gtk_label_set_text(GTK_LABEL(widgets_->detail), content.detail.c_str());
}

void ProgressWindow::close() {
  widgets_->destroy();
}

}  // namespace kevo::host
