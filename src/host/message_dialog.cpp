#include "host/message_dialog.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <future>
#include <memory>

#include "host/main_thread.h"

namespace kevo::host {
namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel:
      return GTK_BUTTONS_OK_CANCEL;
    case MessageButtons::YesNo:
      return GTK_BUTTONS_YES_NO;
    case MessageButtons::YesNoCancel:
      return GTK_BUTTONS_NONE;
    case MessageButtons::Ok:
      break;
  }
  return GTK_BUTTONS_OK;
}

// The asking thread's answer, given once. Owned by the dialog's destroy
// handler, so it lives exactly as long as the dialog can still answer.
struct Pending {
  std::promise<bool> answer;
  bool given = false;

  void give(bool affirmative) {
    if (given) return;
    given = true;
    answer.set_value(affirmative);
  }
};

void on_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
  static_cast<Pending*>(data)->give(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog destroyed without a response (by the program, or its window taken
// away) counts as closed; otherwise its caller would wait for ever.
void on_destroy(GtkWidget*, gpointer data) noexcept {
  static_cast<Pending*>(data)->give(false);
}

void delete_pending(gpointer data, GClosure*) noexcept {
  delete static_cast<Pending*>(data);
}

void show(const MessageRequest& request, Pending* pending) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(request.kind),
                             buttons_type(request.buttons), "%s", request.message.c_str());
  if (request.buttons == MessageButtons::YesNoCancel) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                           "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  // The dialog's role names it for the window manager (and for tests).
  gtk_window_set_role(GTK_WINDOW(dialog), "message-dialog");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Run asynchronously: the loop keeps dispatching, it never nests.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroy), pending, delete_pending,
                        GConnectFlags{});
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

bool ask_user(const MessageRequest& request) {
  if (on_main_thread()) {
    // The dialog is shown by the loop this thread runs; waiting here for its
    // answer would stop that loop for good.
    std::fprintf(stderr,
                 "KevoMusic: the dialog \"%s\" was asked on the main thread and is not shown\n",
                 request.title.c_str());
    return false;
  }
  auto* pending = new Pending;
  auto answer = pending->answer.get_future();
  post_to_main([request, pending] { show(request, pending); });
  return answer.get();
}

}  // namespace kevo::host
