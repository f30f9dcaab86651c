/*
 * Builds one WebKit context per engine and creates the web views that share it. The constructor
 * settles storage, the page processes' extensions and the asset scheme before a view can exist,
 * because views start loading against whatever the context holds by then. create_web_view then
 * assembles each view with its init script, bus watcher and command channel, and returns it with
 * nothing loaded.
 */
#include "host/web_engine.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "host/web_process_bus.h"

namespace kevo::host {
namespace {

class ContextEngine final : public WebEngine {
 public:
  explicit ContextEngine(const Context& context);
  ~ContextEngine() override;
  ContextEngine(const ContextEngine&) = delete;
  ContextEngine& operator=(const ContextEngine&) = delete;

  [[nodiscard]] WebKitWebView* create_web_view(const std::optional<std::string>& init_script,
                                               std::weak_ptr<WebViewOwner> owner,
                                               WebKitWebView* related) override;

 private:
  // Held by reference and passed on with every new view, so the Context must outlive the engine.
  const Context& app_context_;
  WebKitWebContext* context_ = nullptr;
};

ContextEngine::ContextEngine(const Context& context) : app_context_(context) {
  auto directory = host_calls().web_data_directory(std::getenv("XDG_DATA_HOME"),
                                                   std::getenv("HOME"), context.identifier);
  WebKitWebsiteDataManager* data = nullptr;
  // Without a data directory the session lives in memory only, and the cookie file below is
  // skipped as well.
  if (directory) {
    data = webkit_website_data_manager_new("base-data-directory", directory->c_str(),
                                           "base-cache-directory", directory->c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // WebKit reads the extensions directory when it starts a page process, so this has to come
  // before the first view loads.
  keep_session_bus_from_web_processes(context_);
  if (directory) {
    std::string cookies = *directory + "/cookies";
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  }
  // The context holds its own reference to the data manager; this drops the one from its creation.
  g_object_unref(data);
  if (context.scheme_handler) {
    register_asset_scheme(context_, context.scheme, context.scheme_handler);
  }
}

ContextEngine::~ContextEngine() {
  if (context_) g_object_unref(context_);
}

WebKitWebView* ContextEngine::create_web_view(const std::optional<std::string>& init_script,
                                              std::weak_ptr<WebViewOwner> owner,
                                              WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (init_script) {
    WebKitUserScript* script =
        webkit_user_script_new(init_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // A related view takes its context from the view it is related to, so context_ is named only for
  // an unrelated one. Either way g_object_new returns a floating reference, which the container
  // that receives the widget takes over.
  auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                      "user-content-manager", content, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                      "user-content-manager", content, nullptr));
  g_object_unref(content);
  // Connected before anything loads, so the page process's report cannot arrive ahead of its
  // handler.
  watch_web_process_bus(view);
  attach_command_channel(view, std::move(owner), app_context_);
  return view;
}

}  // namespace

std::unique_ptr<WebEngine> make_web_engine(const Context& context) {
  return std::make_unique<ContextEngine>(context);
}

}  // namespace kevo::host
