// The web view's signals beyond load progress: failed loads, an ended web
// process, requests for new windows; and the window's mapping. Each reaches
// the hook of the window's settings, on the main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/application.h"
#include "host/main_thread.h"
#include "host/window.h"

namespace kevo::host {

struct PageSignals {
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
};

void Window::connect_page_signals() {
  connect_signal(web_view_, "load-failed", G_CALLBACK(PageSignals::on_load_failed));
  connect_signal(web_view_, "load-failed-with-tls-errors", G_CALLBACK(PageSignals::on_tls_failed));
  connect_signal(web_view_, "web-process-terminated",
                 G_CALLBACK(PageSignals::on_process_terminated));
  if (settings_.on_new_window) {
    connect_signal(web_view_, "decide-policy", G_CALLBACK(PageSignals::on_decide_policy));
    connect_signal(web_view_, "create", G_CALLBACK(PageSignals::on_create));
  }
  connect_signal(window_, "map", G_CALLBACK(PageSignals::on_map));
}

Result<void> Window::load(std::string url) {
  run_on_main(
      [url = std::move(url)](Window& w) {
        if (!w.web_view_) return;
        webkit_web_view_load_uri(w.web_view_, w.app_.resolve_url(url).c_str());
      },
      OnMainThread::Post);
  return {};
}

std::string Window::url() const {
  const char* uri = web_view_ ? webkit_web_view_get_uri(web_view_) : nullptr;
  return uri ? uri : "";
}

Result<void> Window::turn_off_hardware_acceleration() {
  if (!web_view_) return fail("the window no longer exists");
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web_view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return {};
}

void Window::on_shown(std::function<void(Window&)> handler) {
  shown_handlers_.push_back(std::move(handler));
}

}  // namespace kevo::host
