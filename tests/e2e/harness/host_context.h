#pragma once

#include "host/context.h"

namespace kevo::e2e {

// The host's context for tests that run the host in their own process.
inline host::Context test_host_context() {
  host::Context context;
  context.product_name = "KevoMusic";
  context.identifier = KEVO_E2E_IDENTIFIER;
  context.scheme = "kevo";
  return context;
}

}  // namespace kevo::e2e
