#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/context.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace kevo::host {

class Window;

// The web engine shared by every window: one context with the application's
// data directory, cookie storage and the built-in page scheme.
class WebEngine {
 public:
  explicit WebEngine(const Context& context);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // A new web view for `owner`; `init_script` runs at document start in its
  // top-level frame only. Every view gets the page command channel.
  // With `related`, the new view shares that view's web process.
  [[nodiscard]] WebKitWebView* create_web_view(const std::optional<std::string>& init_script,
                                               std::weak_ptr<Window> owner,
                                               WebKitWebView* related = nullptr);

 private:
  const Context& app_context_;
  WebKitWebContext* context_ = nullptr;
};

}  // namespace kevo::host
