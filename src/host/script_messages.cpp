#include "host/script_messages.h"

#include <webkit2/webkit2.h>

#include "host/signal_connection.h"
#include "host/web_engine.h"

namespace kevo::host {
namespace {

// The relay keeps only the latest text and posts it after the interval, so
// messages reach the shell in order but never faster than that.
std::string relay_script(const ScriptMessages& messages) {
  // The first text starts the timer and later ones only replace it: with an interval of 10, texts
  // at 0, 3 and 7 ms give one post at about 10 ms, carrying the third. The name is pasted between
  // quotes unescaped, so it must contain no quote or backslash.
  return "(() => {\n"
         "  const handler = window.webkit.messageHandlers['" +
         messages.name +
         "'];\n"
         "  const max = " +
         std::to_string(messages.max_message_bytes) +
         ";\n"
         "  const interval = " +
         std::to_string(messages.min_interval_ms) +
         ";\n"
         "  let latest = null, timer = 0;\n"
         "  document.addEventListener('__" +
         messages.name +
         "', (event) => {\n"
         "    const text = event.detail;\n"
         "    if (typeof text !== 'string' || text.length > max) return;\n"
         "    latest = text;\n"
         "    if (timer) return;\n"
         "    timer = setTimeout(() => { timer = 0; const t = latest; latest = null;\n"
         "      if (t !== null) handler.postMessage(t); }, interval);\n"
         "  });\n"
         "})();";
}

struct Channel {
  WebKitWebView* view = nullptr;
  ScriptMessages messages;
  SignalConnection message;
  SignalConnection load;
};

std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) noexcept {
  auto* channel = static_cast<Channel*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Checked again on this side; a value that is not a string is dropped.
  if (!value || !jsc_value_is_string(value) || !channel->messages.on_message) return;
  try {
    g_autofree char* text = jsc_value_to_string(value);
    if (!text) return;
    channel->messages.on_message(text, view_uri(channel->view));
  } catch (...) {
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  auto* channel = static_cast<Channel*>(data);
  // At commit the view's address is that of the new document; at an earlier stage a redirect could
  // still change it.
  if (event != WEBKIT_LOAD_COMMITTED || !channel->messages.on_document) return;
  try {
    channel->messages.on_document(view_uri(view));
  } catch (...) {
  }
}

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source,
                          const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference once the script is added.
  webkit_user_script_unref(script);
}

}  // namespace

Result<void> attach_script_messages(WebKitWebView* view, ScriptMessages messages) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string& name = messages.name;
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, name.c_str(),
                                                                            name.c_str())) {
    return fail("the script message channel " + name + " exists");
  }
  add_top_frame_script(content, relay_script(messages), name.c_str());
  add_top_frame_script(content, messages.page_script, nullptr);

  auto* channel = new Channel{view, std::move(messages), {}, {}};
  const std::string signal = "script-message-received::" + channel->messages.name;
  channel->message = SignalConnection(
      content, g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), channel));
  channel->load = SignalConnection(
      view, g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), channel));
  const std::string key = "kevo-script-messages-" + channel->messages.name;
  g_object_set_data_full(G_OBJECT(view), key.c_str(), channel,
                         [](gpointer data) { delete static_cast<Channel*>(data); });
  return {};
}

}  // namespace kevo::host
