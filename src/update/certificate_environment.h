#pragma once

namespace kevo::update {

// Points the TLS certificate variables at the system store when they are
// absent: SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt and
// SSL_CERT_DIR=/etc/ssl/certs. A variable that is set (even to an empty
// value) is left alone. The values stay in the process environment, so
// processes started later (the restarted program too) inherit them.
void ensure_certificate_environment();

}  // namespace kevo::update
