#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "host/context.h"
#include "host/script_messages.h"
#include "host/web_layer.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

// The web layer's own pieces, inside the web module (or a test program that
// links the layer in); the rest of the program reaches them through WebLayer.
namespace kevo::host {

class WebViewOwner;

// The program's functions, as handed to the module's entry. The module's
// code calls the host only through them.
[[nodiscard]] const HostCalls& host_calls();

// The engine: one context with the application's data directory, cookie
// storage and the built-in page scheme.
[[nodiscard]] std::unique_ptr<WebEngine> make_web_engine(const Context& context);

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
void attach_command_channel(WebKitWebView* view, std::weak_ptr<WebViewOwner> window,
                            const Context& context);

// The view's signals into its window (WebLayer::connect_view).
void connect_view_signals(WebKitWebView* view, std::weak_ptr<WebViewOwner> window);

// The channel of host/script_messages.h on a window's view.
[[nodiscard]] Result<void> attach_script_messages(WebKitWebView* view, ScriptMessages messages);

}  // namespace kevo::host
