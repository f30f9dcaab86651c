#pragma once

#include <optional>
#include <string>

#include "host/context.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace kevo::host {

// The web engine shared by every window: one context with the application's
// data directory, cookie storage and the built-in page scheme.
class WebEngine {
 public:
  explicit WebEngine(const Context& context);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // A new web view; `init_script` runs at document start in its top-level
  // frame only.
  [[nodiscard]] WebKitWebView* create_web_view(const std::optional<std::string>& init_script);

 private:
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* first_view_ = nullptr;
};

}  // namespace kevo::host
