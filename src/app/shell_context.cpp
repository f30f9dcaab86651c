#include "app/shell_context.h"

#include "embedded/asset_resolver.h"
#include "embedded/asset_store.h"
#include "embedded/permission_gate.h"
#include "embedded/records.h"

namespace kevo::app {

host::Context make_shell_context() {
  const auto& settings = embedded::settings_record();
  host::Context context;
  context.product_name = settings.product_name;
  context.version = settings.version;
  context.identifier = settings.identifier;
  context.scheme = "kevo";
  const auto& icon = settings.default_window_icon;
  context.default_icon = host::Image{icon.width, icon.height, icon.rgba};
  context.scheme_handler = [](const std::string& request_uri, const std::string& initiator_uri) {
    auto answer = embedded::answer_asset_request(request_uri, initiator_uri);
    host::SchemeResponse response{
        answer.status, std::move(answer.content_type), {}, std::move(answer.body)};
    if (!answer.allow_origin.empty()) {
      response.headers.emplace_back("Access-Control-Allow-Origin", std::move(answer.allow_origin));
    }
    return response;
  };
  // The compiled-in table cannot fail to build; should it ever, no gate
  // means every page request is refused.
  if (auto gate = embedded::PermissionGate::create()) {
    context.command_gate = [gate = std::move(*gate)](const host::CommandRequest& request) {
      const auto origin = request.origin.is_local() ? embedded::Origin::local()
                                                    : embedded::Origin::remote(request.origin.url);
      return gate.resolve(request.command, request.window_label, request.webview_label, origin);
    };
  }
  return context;
}

}  // namespace kevo::app
