/*
 * Builds the offline page's relative address and recognises the shell's own pages by their scheme,
 * matched in lower case only.
 */
#include "app/offline_page.h"

#include <glib.h>

namespace kevo::app {
namespace {

std::string_view reason_token(OfflineReason reason) {
  switch (reason) {
    case OfflineReason::SecureConnection:
      return "secure";
    case OfflineReason::StoppedResponding:
      return "stopped";
    case OfflineReason::NoConnection:
      break;
  }
  return "network";
}

}  // namespace

std::string offline_page_address(OfflineReason reason, OfflineLayout layout,
                                 std::string_view retry_url) {
  std::string address = "offline.html?reason=";
  address += reason_token(reason);
  if (layout == OfflineLayout::Compact) {
    address += "&layout=compact";
    return address;
  }
  const std::string retry(retry_url);
  // No reserved character is allowed through, so an `&` in the address becomes %26 and cannot end
  // the retry parameter. The copy above supplies the terminating null.
  g_autofree char* escaped = g_uri_escape_string(retry.c_str(), nullptr, FALSE);
  address += "&retry=";
  address += escaped;
  return address;
}

bool is_builtin_page(std::string_view url) {
  return url.starts_with("kevo:");
}

}  // namespace kevo::app
