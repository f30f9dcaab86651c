// The extension the web engine loads into each of its page processes.

#include "web_process/session_bus_off.h"

#include <webkit2/webkit-web-extension.h>

#include <cstddef>
#include <new>
#include <string_view>

extern char** environ;

namespace {

// A path that is no socket: every D-Bus library fails on it at once, with
// one connect. Left unset, or set empty, the variable would send GLib or
// libdbus on to $XDG_RUNTIME_DIR/bus, or to start a bus of their own.
constexpr const char* kNoSessionBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null";

// The engine's own threads already run here and may read the environment,
// and setenv can free the block they read. So the variable goes into a copy
// of the block that replaces the old one in one store; neither is freed.
// False when there was no memory for the copy.
bool point_session_bus_nowhere() {
  constexpr std::string_view kName = "DBUS_SESSION_BUS_ADDRESS=";
  std::size_t count = 0;
  while (environ && environ[count]) ++count;
  auto** block = new (std::nothrow) char*[count + 2];
  if (!block) return false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::string_view(environ[i]).starts_with(kName)) block[kept++] = environ[i];
  }
  block[kept++] = const_cast<char*>(kNoSessionBus);
  block[kept] = nullptr;
  environ = block;
  return true;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) noexcept {
  // The message is floating: the call takes it.
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kevo::web_process::kSessionBusOffMessage, nullptr), nullptr,
      nullptr, nullptr);
}

}  // namespace

// Runs when the page process starts, before it creates any page; the engine
// connects to the session bus only when a page first plays. Its pages tell
// their views only when the bus is off, so the shell can say when it is not.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  if (!point_session_bus_nowhere()) return;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
