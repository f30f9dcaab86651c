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

// Registers the built-in page scheme on `context`. The scheme is local: a
// remote page can neither embed nor navigate to it. Requests are answered by
// `handler` on the task runner and finished on the main thread.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           SchemeHandler handler);

// Gives the pages of `view` the command channel: window.__KEVO_IPC__.invoke(
// cmd, args), a frozen object defined in the top frame before any page
// script, whose promise the host settles. Every request passes the context's
// gate with the window's label and the origin of the page the view shows;
// what the gate lets through is answered by the host's core commands. Call
// before the view loads anything; the channel lives as long as the view.
void attach_command_channel(WebKitWebView* view, std::weak_ptr<Window> window,
                            const Context& context);

}  // namespace kevo::host
