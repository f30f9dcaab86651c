/*
 * Serves a custom URI scheme to WebKit by passing each request from the main loop to a task and
 * back. on_request gathers the address and the initiator before leaving WebKit's callback, the
 * handler computes a SchemeResponse on the task, and finish turns that into a WebKit response on
 * the main thread. The request pointer crosses both hops under one extra reference.
 */
#include "host/web_engine.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace kevo::host {
namespace {

struct SchemeState {
  SchemeHandler handler;
};

void finish(WebKitURISchemeRequest* request, SchemeResponse answer) {
  // The GBytes points straight into this heap vector instead of copying it. Its free function
  // deletes the vector when the last reference goes, which may be after finish returns, since the
  // stream holds a reference too.
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  const char* phrase = host_calls().reason_phrase(answer.status);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        phrase != nullptr ? phrase : "Internal Server Error");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Replacing after the loop leaves a single Content-Type: if the handler listed text/html among
  // its headers but set content_type to text/plain, text/plain is sent.
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  auto* state = static_cast<SchemeState*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Stays empty when there is neither a view with an address nor an Origin header.
  std::string initiator;
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (const char* u = webkit_web_view_get_uri(view)) initiator = u;
  }
  // A request that names its origin (a cross-origin fetch or XMLHttpRequest,
  // from the top frame or from any frame) is asked by that origin, whatever
  // the top-level page is.
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) initiator = origin;
  }
  g_object_ref(request);
  // Copied so that the task does not read state, which is deleted along with the registration.
  SchemeHandler handler = state->handler;
  try {
    host_calls().spawn_task(
        [request, handler, uri = std::move(uri), initiator = std::move(initiator)] {
          SchemeResponse answer;
          try {
            answer = handler(uri, initiator);
          } catch (...) {
            // A throwing handler becomes a 500 with an empty body, so the request is still
            // finished.
            answer = SchemeResponse{500, "text/plain", {}, {}};
          }
          host_calls().post_to_main([request, answer = std::move(answer)]() mutable {
            finish(request, std::move(answer));
            g_object_unref(request);
          });
        });
  } catch (...) {
    g_object_unref(request);
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           SchemeHandler handler) {
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_request, new SchemeState{std::move(handler)},
      [](gpointer data) { delete static_cast<SchemeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Local: only local pages (our own) may load it. Secure: the splash page is
  // a secure context like the https front end.
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace kevo::host
