#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded/asset_store.h"
#include "base/result.h"

namespace kevo::embedded {

// The private URI scheme that serves the built-in pages; its host is always
// "localhost", so the splash page is kevo://localhost/splash.html.
inline constexpr std::string_view kAssetScheme = "kevo";

// Percent-decodes `text` exactly once. An escape that is not "%" followed by
// two hex digits ("%zz", a lone "%") stays as written. Byte sequences of the
// result that are not well-formed UTF-8 become U+FFFD, one for each maximal
// ill-formed subpart (the Unicode standard's recommended practice).
[[nodiscard]] std::string percent_decode_to_utf8(std::string_view text);

// The Content-Type of a built-in asset served under `path`. Unless the path
// ends in ".svg", the bytes are sniffed first and a recognised type other
// than "text/plain" is the answer; otherwise the extension table decides.
[[nodiscard]] std::string asset_mime_type(std::string_view path,
                                          std::span<const std::uint8_t> bytes);

// The origin of a web view's own address, for Access-Control-Allow-Origin:
// scheme "://" host, then ":" port when the address names one. "null" for a
// data: URL, an address without a host, or text that is not an absolute URI.
[[nodiscard]] std::string request_origin(std::string_view webview_url);

// Where assets come from: the compiled-in store in the program, a fixture
// store in tests. Given a key ("/splash.html"), the bytes or nothing.
using AssetLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view key)>;

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
};

// Resolves the path part of a built-in scheme address ("", "/", "/splash",
// "/%73plash.html?" already cut) with the fall-backs {path}, {path}.html,
// {path}/index.html and index.html. Fails with "asset not found: {path}".
// Only `lookup` is consulted: a path never reaches the file system.
[[nodiscard]] Result<Asset> resolve_asset(std::string_view path, const AssetLookup& lookup);

// One answer of the built-in scheme. No content-security policy is
// configured for the built-in pages, so no policy header is ever part of it.
struct AssetResponse {
  int status = 0;            // 200, 403 or 500
  std::string content_type;  // Content-Type
  std::string allow_origin;  // Access-Control-Allow-Origin; none when empty
  std::vector<std::uint8_t> body;
};

// Answers a request on the built-in scheme: `request_uri` is the address
// asked for, `initiator_url` the address of the page that asks. Only the
// shell's own pages, on the built-in scheme, are answered: any other page
// (the remote frontend, a frame of another origin) gets 403 with no body and
// no Access-Control-Allow-Origin, so it can read none of them.
[[nodiscard]] AssetResponse answer_asset_request(std::string_view request_uri,
                                                 std::string_view initiator_url,
                                                 const AssetLookup& lookup = lookup_asset);

}  // namespace kevo::embedded
