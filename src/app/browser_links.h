#pragma once

#include "host/window_settings.h"

namespace kevo::app {

// A page's request for a new window: an http or https address opens in the
// user's default browser, in the session's own environment; any other is
// refused. Both are said on standard error.
[[nodiscard]] host::NewWindowHook open_in_browser();

}  // namespace kevo::app
