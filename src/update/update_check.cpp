/*
 * Asks the configured endpoints in turn for a release manifest and turns the first usable one into
 * an offer, or into an empty outcome when nothing newer exists. ask_endpoint reduces one HTTP
 * exchange to a kind, and the loop in check_for_release acts on that kind: stop, fail, remember or
 * go on. Request options and placeholder values are built once and shared by the requests. The
 * manifest that ends the loop then goes through platform choice and version comparison.
 */
#include "update/update_check.h"

#include "net/http_client.h"
#include "update/endpoint_url.h"
#include "update/manifest.h"
#include "update/user_agent.h"

namespace kevo::update {
namespace {

// The result of asking one endpoint.
struct EndpointAnswer {
  // Kind::manifest comes with `manifest` set, the two failure kinds with `failure` set. The caller
  // dereferences `failure` unchecked on fatal_failure, so a new return path must keep this
  // pairing.
  enum class Kind { manifest, no_update, skipped, remembered_failure, fatal_failure } kind;
  std::optional<UpdateManifest> manifest;
  std::optional<Error> failure;
};

EndpointAnswer ask_endpoint(const Url& address, const net::RequestOptions& options) {
  using Kind = EndpointAnswer::Kind;
  std::string body;
  // An answer outside 200-299 is skipped, so its body is never read.
  auto head = net::http_get_streaming(
      address.text(), options,
      [](const net::ResponseHead& response) {
        return response.status >= 200 && response.status <= 299 ? net::BodyWanted::yes
                                                                : net::BodyWanted::no;
      },
      net::append_to(body));
  if (!head) return {Kind::remembered_failure, std::nullopt, head.error().to_error()};
  const long status = head->status;
  if (status < 200 || status > 299) return {Kind::skipped, std::nullopt, std::nullopt};
  // 204 passes the range test above, so it has to be caught here, before its empty body reaches
  // the JSON parser.
  if (status == 204) return {Kind::no_update, std::nullopt, std::nullopt};

  auto document = parse_manifest_json(body);
  if (!document) {
    return {Kind::fatal_failure, std::nullopt,
            Error{document.error().text + " for url (" + head->url + ")"}};
  }
  // The result has two layers: a failed one brings its own text, while a successful one holding
  // nothing means the body is not JSON.
  if (!*document) {
    const net::HttpError error{net::HttpErrorKind::decode, head->url, "body is not JSON"};
    return {Kind::fatal_failure, std::nullopt, error.to_error()};
  }
  auto manifest = read_update_manifest(std::move(**document));
  if (!manifest) return {Kind::remembered_failure, std::nullopt, manifest.error()};
  return {Kind::manifest, std::move(*manifest), std::nullopt};
}

}  // namespace

Result<CheckOutcome> check_for_release(const UpdaterSettings& settings, const CheckInputs& inputs,
                                       net::Cancellation* cancellation) {
  using Kind = EndpointAnswer::Kind;
  if (settings.endpoints.empty()) return fail("Updater does not have any endpoints set.");

  net::RequestOptions options;
  options.settings = settings.http;
  options.settings.headers = net::with_default_accept(settings.http.headers, "application/json");
  options.user_agent = updater_user_agent(inputs.current_version.text());
  options.max_body_bytes = settings.limits.manifest_max_bytes;
  options.cancellation = cancellation;
  // However the host trickles its answer, a manifest request ends in time.
  if (!options.settings.timeout || *options.settings.timeout > settings.limits.manifest_deadline) {
    // A shorter configured timeout stays: with a 30 s deadline, 10 s is kept, while 60 s or none
    // becomes 30 s.
    options.settings.timeout = settings.limits.manifest_deadline;
  }

  const PlaceholderValues values{
      inputs.current_version.text(), inputs.target, inputs.arch,
      inputs.bundle ? std::string(bundle_type_name(*inputs.bundle)) : "unknown"};

  std::optional<Error> last_failure;
  std::optional<UpdateManifest> manifest;
  for (const Url& endpoint : settings.endpoints) {
    auto address = endpoint_request_url(endpoint, values);
    if (!address) return std::unexpected(address.error());
    EndpointAnswer answer = ask_endpoint(*address, options);
    if (answer.kind == Kind::no_update) return CheckOutcome{};
    if (answer.kind == Kind::fatal_failure) return std::unexpected(std::move(*answer.failure));
    // The latest failure replaces an earlier one, but a skipped endpoint leaves it alone: a
    // refused connection followed by a 404 still reports the connection.
    if (answer.kind == Kind::remembered_failure) last_failure = std::move(answer.failure);
    if (answer.kind == Kind::manifest) {
      // Without this, an earlier endpoint's failure would be returned after the loop although a
      // manifest was found.
      last_failure.reset();
      manifest = std::move(answer.manifest);
      break;
    }
  }
  if (last_failure) return std::unexpected(std::move(*last_failure));
  if (!manifest) return fail("Could not fetch a valid release JSON from the remote");

  auto entry = choose_platform(*manifest, platform_keys(inputs.target, inputs.arch, inputs.bundle));
  if (!entry) return std::unexpected(entry.error());
  // Build metadata counts in this order, so 1.2.0+2 is offered to 1.2.0+1.
  if (manifest->version <= inputs.current_version) return CheckOutcome{};

  return AvailableUpdate{
      .version = std::move(manifest->version),
      .current_version = inputs.current_version,
      .notes = std::move(manifest->notes),
      .pub_date = std::move(manifest->pub_date),
      .target = inputs.target,
      .download_url = std::move(entry->url),
      .signature = std::move(entry->signature),
      .manifest = std::move(manifest->document),
      .http = settings.http,
  };
}

}  // namespace kevo::update
