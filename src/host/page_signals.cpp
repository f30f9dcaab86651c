// The web view's signals: load progress, failed loads, an ended web process,
// requests for new windows. Each reaches the view's window, on the main
// thread, while the window is there.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "host/web_engine.h"
#include "host/web_view_owner.h"

namespace kevo::host {
namespace {

// Lives as long as the view. It holds the window weakly: the window goes
// before its view (GTK destroys the view after the window's own handlers).
struct PageSignals {
  std::weak_ptr<WebViewOwner> owner;
};

std::shared_ptr<WebViewOwner> owner_of(gpointer data) {
  return static_cast<PageSignals*>(data)->owner.lock();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) noexcept {
  // The engine reports finished after a failed load too, once its own error
  // page is in place.
  if (load_event != WEBKIT_LOAD_STARTED && load_event != WEBKIT_LOAD_FINISHED) return;
  auto owner = owner_of(data);
  if (!owner) return;
  const char* uri = webkit_web_view_get_uri(view);
  try {
    owner->page_load(load_event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished,
                     uri ? uri : "");
  } catch (...) {
  }
}

gboolean report_failure(gpointer data, const char* uri, const char* domain, int code,
                        const char* message, CertificateCheck check) noexcept {
  auto owner = owner_of(data);
  if (!owner) return FALSE;
  try {
    const LoadFailure failure{uri ? uri : "", domain ? domain : "", code, message ? message : "",
                              check};
    return owner->load_failed(failure) == FailureHandling::Handled ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                        gpointer data) noexcept {
  if (!error) return FALSE;
  return report_failure(data, uri, g_quark_to_string(error->domain), error->code, error->message,
                        CertificateCheck::Passed);
}

gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                       gpointer data) noexcept {
  try {
    const std::string message = "the server's certificate was not accepted (flags " +
                                std::to_string(static_cast<unsigned>(flags)) + ")";
    return report_failure(data, uri, g_quark_to_string(G_TLS_ERROR), G_TLS_ERROR_BAD_CERTIFICATE,
                          message.c_str(), CertificateCheck::Failed);
  } catch (...) {
    return FALSE;
  }
}

void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                           gpointer data) noexcept {
  auto owner = owner_of(data);
  if (!owner) return;
  ProcessEnd end = ProcessEnd::Terminated;
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) end = ProcessEnd::Crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = ProcessEnd::ExceededMemoryLimit;
  owner->process_ended(end);
}

void new_window(gpointer data, WebKitNavigationAction* action) noexcept {
  auto owner = owner_of(data);
  if (!owner) return;
  const char* uri = nullptr;
  if (WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr) {
    uri = webkit_uri_request_get_uri(request);
  }
  try {
    owner->new_window_asked(uri ? uri : "");
  } catch (...) {
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) noexcept {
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
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !middle_click) return FALSE;
  // A window that no longer takes them leaves the decision to the engine.
  if (auto owner = owner_of(data); !owner || !owner->takes_new_windows()) return FALSE;
  new_window(data, action);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) noexcept {
  new_window(data, action);
  return nullptr;  // no web view of ours is ever made for a page
}

}  // namespace

void connect_view_signals(WebKitWebView* view, std::weak_ptr<WebViewOwner> window) {
  const bool new_windows = [&] {
    auto owner = window.lock();
    return owner && owner->takes_new_windows();
  }();
  auto* signals = new PageSignals{std::move(window)};
  // The handlers go with the view, before their data.
  g_object_set_data_full(G_OBJECT(view), "kevo-page-signals", signals,
                         [](gpointer data) { delete static_cast<PageSignals*>(data); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), signals);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), signals);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), signals);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), signals);
  if (new_windows) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), signals);
    g_signal_connect(view, "create", G_CALLBACK(on_create), signals);
  }
}

}  // namespace kevo::host
