#include "update/certificate_environment.h"

#include <cstdlib>

namespace kevo::update {

void ensure_certificate_environment() {
  // overwrite = 0: only an absent variable is set.
  setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 0);
  setenv("SSL_CERT_DIR", "/etc/ssl/certs", 0);
}

}  // namespace kevo::update
