#pragma once

#include <string>
#include <string_view>

namespace kevo::embedded {

// The origin of a web view's own address, for Access-Control-Allow-Origin:
// scheme "://" host, then ":" port when the address names one. "null" for a
// data: URL, an address without a host, or text that is not an absolute URI.
[[nodiscard]] std::string request_origin(std::string_view webview_url);

}  // namespace kevo::embedded
