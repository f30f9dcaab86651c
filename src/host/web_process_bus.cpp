#include "host/web_process_bus.h"

#include <dlfcn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>

#include "web_process/session_bus_off.h"

namespace kevo::host {
namespace {

constexpr const char* kReported = "kevo-session-bus-off";

bool said = false;

// Once, for the first page process that goes without; the reason comes in
// parts, so that saying it allocates nothing.
void say_engine_player_may_appear(std::initializer_list<const char*> why) noexcept {
  if (std::exchange(said, true)) return;
  std::fputs(
      "KevoMusic: the web engine's own media player may appear on the session bus beside ours: ",
      stderr);
  for (const char* part : why) std::fputs(part, stderr);
  std::fputc('\n', stderr);
}

// The directory of the web module, where the program found it; the program's
// own when the web layer is linked into it (the loader names the program as
// it was started, not by its path).
std::filesystem::path module_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&module_directory), &info) != 0 && info.dli_fname &&
      info.dli_fname[0] == '/') {
    return std::filesystem::path(info.dli_fname).parent_path();
  }
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) noexcept {
  if (std::string_view(webkit_user_message_get_name(message)) !=
      web_process::kSessionBusOffMessage) {
    return FALSE;
  }
  g_object_set_data(G_OBJECT(view), kReported, GINT_TO_POINTER(1));
  return TRUE;
}

// The page process reports before the view's first commit: the report and
// the load's progress come over the same connection, in order.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED || g_object_get_data(G_OBJECT(view), kReported)) return;
  const char* uri = webkit_web_view_get_uri(view);
  say_engine_player_may_appear({"the page process of ", uri ? uri : "a page", " did not load ",
                                web_process::kSessionBusOffFile});
}

// A page process that ends takes its report with it; the next one reports
// again.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                               gpointer) noexcept {
  g_object_set_data(G_OBJECT(view), kReported, nullptr);
}

}  // namespace

void keep_session_bus_from_web_processes(WebKitWebContext* context) {
  const auto directory = module_directory() / web_process::kExtensionsDirectory;
  if (access((directory / web_process::kSessionBusOffFile).c_str(), R_OK) != 0) {
    say_engine_player_may_appear(
        {"no ", web_process::kSessionBusOffFile, " in ", directory.c_str()});
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, directory.c_str());
}

void watch_web_process_bus(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

}  // namespace kevo::host
