#include "app/shell_context.h"

#include "embedded/asset_resolver.h"
#include "embedded/asset_store.h"
#include "embedded/records.h"

namespace kevo::app {

host::Context make_shell_context() {
  const auto& settings = embedded::settings_record();
  host::Context context;
  context.product_name = settings.product_name;
  context.identifier = settings.identifier;
  context.scheme = "kevo";
  const auto& icon = settings.default_window_icon;
  context.default_icon = host::Image{icon.width, icon.height, icon.rgba};
  context.scheme_handler = [](const std::string& request_uri, const std::string& webview_uri) {
    auto answer = embedded::answer_asset_request(request_uri, webview_uri);
    return host::SchemeResponse{answer.status,
                                std::move(answer.content_type),
                                {{"Access-Control-Allow-Origin", std::move(answer.allow_origin)}},
                                std::move(answer.body)};
  };
  return context;
}

}  // namespace kevo::app
