#pragma once

// What the shell and its extension in the web engine's page processes agree
// on. The engine registers a media player of its own on the session bus from
// each page process that plays, and no engine setting turns that off; the
// shell is the one player of the desktop. The extension, which the engine
// loads into every page process before any page, makes that one process's
// session bus lead nowhere, and tells each page's view that it has.
namespace kevo::web_process {

// The directory the engine loads extensions from, beside the web module. The
// engine loads every module it finds there, so it holds nothing else.
inline constexpr const char* kExtensionsDirectory = "web-extensions";
inline constexpr const char* kSessionBusOffFile = "kevo-session-bus-off.so";

// Sent to a view by its page process, before the page loads, once the bus is
// off there.
inline constexpr const char* kSessionBusOffMessage = "kevo-session-bus-off";

}  // namespace kevo::web_process
