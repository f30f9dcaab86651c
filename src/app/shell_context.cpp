/*
 * Fills a host context from the embedded settings record, then attaches the embedded asset
 * answerer as its scheme handler and the embedded command gate.
 */
#include "app/shell_context.h"

#include "embedded/asset_resolver.h"
#include "embedded/permission_gate.h"
#include "embedded/records.h"

namespace kevo::app {

host::Context make_shell_context() {
  const auto& settings = embedded::settings_record();
  host::Context context;
  context.product_name = settings.product_name;
  context.version = settings.version;
  context.identifier = settings.identifier;
  context.scheme = std::string(embedded::kAssetScheme);
  const auto& icon = settings.default_window_icon;
  context.default_icon = host::Image{icon.width, icon.height, icon.rgba};
  // Captures nothing, so the handler does not depend on this function's locals and can be called
  // long after it has returned.
  context.scheme_handler = [](const std::string& request_uri, const std::string& initiator_uri) {
    auto answer = embedded::answer_asset_request(request_uri, initiator_uri);
    host::SchemeResponse response{
        answer.status, std::move(answer.content_type), {}, std::move(answer.body)};
    // An empty allow_origin means the response carries no such header at all, rather than one with
    // an empty value.
    if (!answer.allow_origin.empty()) {
      response.headers.emplace_back("Access-Control-Allow-Origin", std::move(answer.allow_origin));
    }
    return response;
  };
  context.command_gate = embedded::page_command_gate();
  return context;
}

}  // namespace kevo::app
