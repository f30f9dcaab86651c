#pragma once

#include <memory>

#include "host/context.h"

typedef struct _WebKitWebView WebKitWebView;

namespace kevo::host {

class Window;

// Gives the pages of `view` the command channel: window.__KEVO_IPC__.invoke(
// cmd, args), a frozen object defined in the top frame before any page
// script, whose promise the host settles. Every request passes the context's
// gate with the window's label and the origin of the page the view shows;
// what the gate lets through is answered by the host's core commands. Call
// before the view loads anything; the channel lives as long as the view.
void attach_command_channel(WebKitWebView* view, std::weak_ptr<Window> window,
                            const Context& context);

}  // namespace kevo::host
