#pragma once

#include "host/context.h"

namespace kevo::app {

// The application context from the compiled-in records: identity, the
// default icon and the built-in page scheme. Runs on the start-up thread.
[[nodiscard]] host::Context make_shell_context();

}  // namespace kevo::app
