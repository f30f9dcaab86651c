/*
 * Parses the address with GLib and rebuilds the origin from scheme, host and port alone, so user
 * info, path, query and fragment never reach the result.
 */
#include "embedded/request_origin.h"

#include <glib.h>

namespace kevo::embedded {

std::string request_origin(std::string_view webview_url) {
  const std::string text(webview_url);
  g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return "null";
  const std::string_view scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (scheme == "data" || host == nullptr || *host == '\0') return "null";

  std::string origin(scheme);
  origin += "://";
  // GUri hands out an IPv6 literal without its brackets.
  const std::string_view host_text = host;
  if (host_text.find(':') != std::string_view::npos) {
    origin += '[';
    origin += host_text;
    origin += ']';
  } else {
    origin += host_text;
  }
  if (const int port = g_uri_get_port(uri); port >= 0) {
    origin += ':';
    origin += std::to_string(port);
  }
  return origin;
}

}  // namespace kevo::embedded
