#pragma once

#include <string_view>

#include "host/window_settings.h"

namespace kevo::app {

// What a failed top-level load of the frontend means for the shell.
enum class LoadFailureClass {
  NoConnection,      // the service cannot be reached: refused, reset, no name, time-out, no route
  SecureConnection,  // the TLS handshake or the server's certificate failed
  Superseded,        // another load took its place; the next load decides
  Other,             // anything else: the engine's own error page stays
};

// `domain` and `code` are the GError's as the network stack gave them.
// An HTTP error status is not a failed load at all: the server answered.
[[nodiscard]] LoadFailureClass classify_load_failure(std::string_view domain, int code,
                                                     host::CertificateCheck certificate);

}  // namespace kevo::app
