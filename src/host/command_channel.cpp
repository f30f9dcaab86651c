#include "host/web_engine.h"

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

#include "host/signal_connection.h"
#include "host/web_view_owner.h"

namespace kevo::host {
namespace {

using Query = std::function<Result<nlohmann::json>(const WebViewOwner&, const Context&)>;

template <class T>
Result<nlohmann::json> as_json(Result<T> value) {
  if (!value) return std::unexpected(value.error());
  return nlohmann::json(*value);
}

Result<nlohmann::json> size_json(Result<Size> size) {
  if (!size) return std::unexpected(size.error());
  return nlohmann::json{{"width", size->width}, {"height", size->height}};
}

Result<nlohmann::json> position_json(Result<Position> position) {
  if (!position) return std::unexpected(position.error());
  return nlohmann::json{{"x", position->x}, {"y", position->y}};
}

const std::map<std::string, Query, std::less<>>& queries() {
  static const std::map<std::string, Query, std::less<>> table{
      {"plugin:app|name",
       [](const WebViewOwner&, const Context& c) {
         return as_json(Result<std::string>(c.product_name));
       }},
      {"plugin:app|version",
       [](const WebViewOwner&, const Context& c) {
         return as_json(Result<std::string>(c.version));
       }},
      {"plugin:app|identifier",
       [](const WebViewOwner&, const Context& c) {
         return as_json(Result<std::string>(c.identifier));
       }},
      {"plugin:window|title",
       [](const WebViewOwner& w, const Context&) { return as_json(w.title()); }},
      {"plugin:window|inner_size",
       [](const WebViewOwner& w, const Context&) { return size_json(w.inner_size()); }},
      {"plugin:window|outer_position",
       [](const WebViewOwner& w, const Context&) { return position_json(w.outer_position()); }},
      {"plugin:window|is_maximized",
       [](const WebViewOwner& w, const Context&) { return as_json(w.is_maximized()); }},
      {"plugin:window|is_minimized",
       [](const WebViewOwner& w, const Context&) { return as_json(w.is_minimized()); }},
      {"plugin:window|is_decorated",
       [](const WebViewOwner& w, const Context&) { return as_json(w.is_decorated()); }},
      {"plugin:window|is_fullscreen",
       [](const WebViewOwner& w, const Context&) { return as_json(w.is_fullscreen()); }},
  };
  return table;
}

// The host's answer to a core command that the gate let through, as JSON
// text: the read-only window and application queries. Any other command
// fails with "Command {cmd} not found". Main thread.
Result<std::string> run_core_command(std::string_view command, const WebViewOwner& window,
                                     const Context& context) {
  const auto query = queries().find(command);
  if (query == queries().end()) return host_calls().command_not_found(command);
  auto answer = query->second(window, context);
  if (!answer) return std::unexpected(answer.error());
  return answer->dump();
}

// The handler lives in a script world of its own, so page scripts (and
// frames of other origins) cannot post to it: only our relay, injected in the
// top frame, can. The page and the relay share the document, and strings
// pass between the two worlds on DOM events.
constexpr const char* kHandler = "kevoIpc";
constexpr const char* kWorld = "kevo-ipc";

constexpr const char* kRelayScript = R"js((() => {
  const handler = window.webkit.messageHandlers.kevoIpc;
  document.addEventListener('__kevo_ipc_request', (event) => {
    let request;
    try { request = JSON.parse(event.detail); } catch (_) { return; }
    if (typeof request !== 'object' || request === null) return;
    const answer = (ok, value) => document.dispatchEvent(new CustomEvent('__kevo_ipc_reply',
      { detail: JSON.stringify({ id: request.id, ok, value: value === undefined ? null : value }) }));
    handler.postMessage({ cmd: String(request.cmd), args: request.args }).then(
      (value) => answer(true, value),
      (error) => answer(false, error && typeof error.message === 'string' ? error.message : String(error)));
  });
})();)js";

// Defined before the page's own scripts and frozen, so the page cannot
// replace it. It keeps its own references to what it uses.
constexpr const char* kPageScript = R"js((() => {
  const doc = document;
  const apply = Reflect.apply;
  const listen = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Event = CustomEvent;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const Waiting = Promise;
  const pending = Object.create(null);
  let last = 0;
  apply(listen, doc, ['__kevo_ipc_reply', (event) => {
    let reply;
    try { reply = parse(event.detail); } catch (_) { return; }
    const waiter = pending[reply.id];
    if (!waiter) return;
    delete pending[reply.id];
    if (reply.ok) waiter.resolve(reply.value); else waiter.reject(reply.value);
  }]);
  const ipc = Object.freeze({
    invoke(cmd, args) {
      return new Waiting((resolve, reject) => {
        const id = ++last;
        let detail;
        try {
          detail = stringify({ id, cmd: String(cmd), args: args === undefined ? null : args });
        } catch (error) {
          reject(String(error));
          return;
        }
        pending[id] = { resolve, reject };
        apply(dispatch, doc, [new Event('__kevo_ipc_request', { detail })]);
      });
    },
  });
  Object.defineProperty(window, '__KEVO_IPC__', { value: ipc, writable: false, configurable: false });
})();)js";

struct Channel {
  WebKitWebView* view = nullptr;  // owns the channel
  std::weak_ptr<WebViewOwner> window;
  const Context* context = nullptr;
  // The address of the document the view last committed to. A document
  // counts as local only when this and the view's current address both use
  // the local scheme, so a remote page cannot borrow the address of a load it
  // has only started.
  std::string committed_uri;
  SignalConnection message;
  SignalConnection load;
};

std::string text_property(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
  if (!value || !jsc_value_is_string(value)) return {};
  g_autofree char* text = jsc_value_to_string(value);
  return text ? text : "";
}

void reply_error(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

Result<std::string> answer(Channel& channel, const std::string& command) {
  auto window = channel.window.lock();
  const char* current = webkit_web_view_get_uri(channel.view);
  const PageOrigin committed =
      host_calls().page_origin(channel.committed_uri, channel.context->scheme);
  PageOrigin origin = host_calls().page_origin(current ? current : "", channel.context->scheme);
  if (!committed.is_local()) origin.kind = PageOrigin::Kind::Remote;

  if (!window || !channel.context->command_gate) return host_calls().command_not_allowed(command);
  // Each window holds one web view, which carries the window's label.
  const CommandRequest request{command, window->label(), window->label(), std::move(origin)};
  if (auto admitted = channel.context->command_gate(request); !admitted) {
    return std::unexpected(admitted.error());
  }
  return run_core_command(command, *window, *channel.context);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
  auto* channel = static_cast<Channel*>(data);
  try {
    const std::string command = jsc_value_is_object(value) ? text_property(value, "cmd") : "";
    if (command.empty()) {
      reply_error(reply, "invalid command request");
      return TRUE;
    }
    auto result = answer(*channel, command);
    if (!result) {
      reply_error(reply, result.error().text);
      return TRUE;
    }
    g_autoptr(JSCValue) json =
        jsc_value_new_from_json(jsc_value_get_context(value), result->c_str());
    webkit_script_message_reply_return_value(reply, json);
  } catch (...) {
    reply_error(reply, "the command failed");
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* channel = static_cast<Channel*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  try {
    channel->committed_uri = uri ? uri : "";
  } catch (...) {
    channel->committed_uri.clear();
  }
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void attach_command_channel(WebKitWebView* view, std::weak_ptr<WebViewOwner> window,
                            const Context& context) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                              kWorld)) {
    return;  // already attached: the view has its channel
  }
  add_script(content, kRelayScript, kWorld);
  add_script(content, kPageScript, nullptr);

  auto* channel = new Channel{view, std::move(window), &context, {}, {}, {}};
  channel->message = SignalConnection(
      content, g_signal_connect(content, "script-message-with-reply-received::kevoIpc",
                                G_CALLBACK(on_message), channel));
  channel->load = SignalConnection(
      view, g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), channel));
  // The channel goes with the view; its connections disconnect first.
  g_object_set_data_full(G_OBJECT(view), "kevo-command-channel", channel,
                         [](gpointer data) { delete static_cast<Channel*>(data); });
}

}  // namespace kevo::host
