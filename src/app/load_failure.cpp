#include "app/load_failure.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>

namespace kevo::app {
namespace {

// WebKit's own error domains and codes (WebKitNetworkError, WebKitPolicyError);
// the web engine is not linked here, so its values are spelled out.
constexpr std::string_view kWebKitNetwork = "WebKitNetworkError";
constexpr int kWebKitTransport = 300;
constexpr int kWebKitCancelled = 302;
constexpr std::string_view kWebKitPolicy = "WebKitPolicyError";
constexpr int kWebKitInterruptedByPolicyChange = 102;

constexpr std::array kUnreachable{
    // The network stack dropped the request: a request waiting for the same
    // connection as one whose certificate was refused ends this way. A load
    // that another load replaced is WebKit's own cancellation, below.
    G_IO_ERROR_CANCELLED,      G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_CONNECTION_CLOSED,
    G_IO_ERROR_NOT_CONNECTED,
    G_IO_ERROR_PARTIAL_INPUT,  // libsoup: "Connection terminated unexpectedly"
    G_IO_ERROR_TIMED_OUT,      G_IO_ERROR_HOST_UNREACHABLE,   G_IO_ERROR_NETWORK_UNREACHABLE,
    G_IO_ERROR_HOST_NOT_FOUND, G_IO_ERROR_PROXY_FAILED,
};

bool is(std::string_view domain, GQuark quark) {
  return domain == g_quark_to_string(quark);
}

}  // namespace

LoadFailureClass classify_load_failure(std::string_view domain, int code,
                                       host::CertificateCheck certificate) {
  // Never an exception for a certificate: a refused one is a failed secure
  // connection, whatever error came with it.
  if (certificate == host::CertificateCheck::Failed || is(domain, G_TLS_ERROR)) {
    return LoadFailureClass::SecureConnection;
  }
  if (is(domain, G_RESOLVER_ERROR)) return LoadFailureClass::NoConnection;
  if (is(domain, G_IO_ERROR)) {
    return std::ranges::find(kUnreachable, code) != kUnreachable.end()
               ? LoadFailureClass::NoConnection
               : LoadFailureClass::Other;
  }
  if (domain == kWebKitNetwork) {
    if (code == kWebKitTransport) return LoadFailureClass::NoConnection;
    if (code == kWebKitCancelled) return LoadFailureClass::Superseded;
  }
  if (domain == kWebKitPolicy && code == kWebKitInterruptedByPolicyChange) {
    return LoadFailureClass::Superseded;
  }
  return LoadFailureClass::Other;
}

}  // namespace kevo::app
