#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

// Keeps the session bus from the web engine's page processes, which would
// register a media player of their own beside the shell's
// (web_process/session_bus_off.h). Only those processes lose the bus: the
// shell itself, and every program it starts, keep the session's.
namespace kevo::host {

// Gives the page processes of `context` the extension from web-extensions/
// beside the web module, wherever that was found. Call once the context
// exists, before it loads anything.
void keep_session_bus_from_web_processes(WebKitWebContext* context);

// Watches that each page process of `view` reports the bus off before a page
// shows there. When one does not (no extension, or one that did not load),
// the shell says so once on stderr: the engine's player can then appear.
// Call before the view loads anything.
void watch_web_process_bus(WebKitWebView* view);

}  // namespace kevo::host
