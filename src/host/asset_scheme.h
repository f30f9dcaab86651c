#pragma once

#include <string>

#include "host/context.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace kevo::host {

// Registers the built-in page scheme on `context`. The scheme is local: a
// remote page can neither embed nor navigate to it. Requests are answered by
// `handler` on the task runner and finished on the main thread.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           SchemeHandler handler);

}  // namespace kevo::host
