#include "embedded/asset_resolver.h"

#include <glib.h>

namespace kevo::embedded {
namespace {

std::string key_of(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::string key = "/";
  key += path;
  return key;
}

// The program installs no log sink, so the diagnostics that name each
// fall-back would be discarded; they are not produced at all.
std::optional<std::vector<std::uint8_t>> find_with_fallbacks(const std::string& path,
                                                             const AssetLookup& lookup) {
  if (auto bytes = lookup(key_of(path))) return bytes;
  if (auto bytes = lookup(key_of(path + ".html"))) return bytes;
  if (auto bytes = lookup(key_of(path + "/index.html"))) return bytes;
  return lookup("/index.html");
}

// What follows the scheme's "://" in `url`, or nothing for another scheme.
std::optional<std::string_view> after_asset_scheme(std::string_view url) {
  if (!url.starts_with(kAssetScheme)) return std::nullopt;
  url.remove_prefix(kAssetScheme.size());
  if (!url.starts_with("://")) return std::nullopt;
  return url.substr(3);
}

}  // namespace

std::string request_origin(std::string_view webview_url) {
  const std::string text(webview_url);
  g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return "null";
  const std::string_view scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (scheme == "data" || host == nullptr || *host == '\0') return "null";

  std::string origin(scheme);
  origin += "://";
  // GUri hands out an IPv6 literal without its brackets.
  const std::string_view host_text = host;
  if (host_text.find(':') != std::string_view::npos) {
    origin += '[';
    origin += host_text;
    origin += ']';
  } else {
    origin += host_text;
  }
  if (const int port = g_uri_get_port(uri); port >= 0) {
    origin += ':';
    origin += std::to_string(port);
  }
  return origin;
}

Result<Asset> resolve_asset(std::string_view raw_path, const AssetLookup& lookup) {
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);
  std::string path = percent_decode_to_utf8(raw_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }

  auto bytes = find_with_fallbacks(path, lookup);
  if (!bytes) return fail("asset not found: " + path);
  // The type follows the path that was asked for, not the fall-back that
  // answered it: "/style.css" served by the index page is sniffed as HTML.
  std::string mime_type = asset_mime_type(path, *bytes);
  return Asset{std::move(*bytes), std::move(mime_type)};
}

AssetResponse answer_asset_request(std::string_view request_uri, std::string_view initiator_url,
                                   const AssetLookup& lookup) {
  AssetResponse response;
  if (!after_asset_scheme(initiator_url)) {
    response.status = 403;
    response.content_type = "text/plain";
    return response;
  }
  if (const std::size_t cut = request_uri.find_first_of("?#"); cut != std::string_view::npos) {
    request_uri = request_uri.substr(0, cut);
  }
  constexpr std::string_view kHost = "localhost";
  const auto address = after_asset_scheme(request_uri);
  const std::string_view path =
      address && address->starts_with(kHost) ? address->substr(kHost.size()) : "";

  response.allow_origin = request_origin(initiator_url);
  auto asset = resolve_asset(path, lookup);
  if (!asset) {
    response.status = 500;
    response.content_type = "text/plain";
    const std::string& text = asset.error().text;
    response.body.assign(text.begin(), text.end());
    return response;
  }
  response.status = 200;
  response.content_type = std::move(asset->mime_type);
  response.body = std::move(asset->bytes);
  return response;
}

}  // namespace kevo::embedded
