// The web view's signals: load progress, failed loads, an ended web process,
// requests for new windows; and the window's mapping. Each reaches the hook
// of the window's settings, on the main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/web_engine.h"
#include "host/window.h"

namespace kevo::host {

struct PageSignals {
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event,
                              gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    try {
      if (load_event == WEBKIT_LOAD_STARTED) self->load_started();
      if (!self->settings_.on_page_load) return;
      if (load_event == WEBKIT_LOAD_STARTED) {
        self->settings_.on_page_load(*self, PageLoad::Started, uri ? uri : "");
      } else if (load_event == WEBKIT_LOAD_FINISHED) {
        // The engine reports finished after a failed load too, once its own
        // error page is in place.
        self->settings_.on_page_load(*self, PageLoad::Finished, uri ? uri : "");
      }
    } catch (...) {
    }
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    if (!self->settings_.on_load_failure || !error) return FALSE;
    LoadFailure failure{uri ? uri : "", g_quark_to_string(error->domain), error->code,
                        error->message ? error->message : "", CertificateCheck::Passed};
    return handle(*self, failure);
  }

  static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                GTlsCertificateFlags flags, gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    if (!self->settings_.on_load_failure) return FALSE;
    LoadFailure failure{uri ? uri : "", g_quark_to_string(G_TLS_ERROR), G_TLS_ERROR_BAD_CERTIFICATE,
                        "the server's certificate was not accepted (flags " +
                            std::to_string(static_cast<unsigned>(flags)) + ")",
                        CertificateCheck::Failed};
    return handle(*self, failure);
  }

  static gboolean handle(Window& window, const LoadFailure& failure) noexcept {
    try {
      return window.settings_.on_load_failure(window, failure) == FailureHandling::Handled ? TRUE
                                                                                           : FALSE;
    } catch (...) {
      return FALSE;
    }
  }

  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    if (!self->settings_.on_process_end) return;
    ProcessEnd end = ProcessEnd::Terminated;
    if (reason == WEBKIT_WEB_PROCESS_CRASHED) end = ProcessEnd::Crashed;
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = ProcessEnd::ExceededMemoryLimit;
    try {
      self->settings_.on_process_end(*self, end);
    } catch (...) {
    }
  }

  static void new_window(Window& window, WebKitNavigationAction* action) noexcept {
    if (!window.settings_.on_new_window) return;
    const char* uri = nullptr;
    if (WebKitURIRequest* request =
            action ? webkit_navigation_action_get_request(action) : nullptr) {
      uri = webkit_uri_request_get_uri(request);
    }
    try {
      window.settings_.on_new_window(window, uri ? uri : "");
    } catch (...) {
    }
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) noexcept {
    auto* self = static_cast<Window*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // A middle click on a link asks for a new window as a target does; any
    // other navigation of the window itself is the page's own business.
    const bool middle_click =
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && action &&
        webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !middle_click) return FALSE;
    new_window(*self, action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action,
                              gpointer data) noexcept {
    new_window(*static_cast<Window*>(data), action);
    return nullptr;  // no web view of ours is ever made for a page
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

  static void connect(Window& window) {
    auto* view = window.web_view_;
    window.connect_signal(view, "load-changed", G_CALLBACK(on_load_changed));
    window.connect_signal(view, "load-failed", G_CALLBACK(on_load_failed));
    window.connect_signal(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed));
    window.connect_signal(view, "web-process-terminated", G_CALLBACK(on_process_terminated));
    if (window.settings_.on_new_window) {
      window.connect_signal(view, "decide-policy", G_CALLBACK(on_decide_policy));
      window.connect_signal(view, "create", G_CALLBACK(on_create));
    }
    window.connect_signal(window.window_, "map", G_CALLBACK(on_map));
  }
};

void connect_view_signals(Window& window) {
  PageSignals::connect(window);
}

}  // namespace kevo::host
