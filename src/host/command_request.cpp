/*
 * Sorts page addresses into local and remote by URI scheme alone, and words the two refusals a
 * page can receive. Host and path play no part, and an address without a valid scheme counts as
 * remote.
 */
#include "host/command_request.h"

#include <cctype>

namespace kevo::host {
namespace {

bool is_scheme_char(char c) {
  // The cast is needed because the character functions are undefined for negative values, which
  // plain char can hold for non-ASCII bytes.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// The scheme of an absolute URI ("kevo" of "kevo://localhost/"), or empty
// when the text does not start with one.
std::string_view scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (std::isalpha(static_cast<unsigned char>(url.front())) == 0) return {};
  for (char c : url.substr(0, colon)) {
    if (!is_scheme_char(c)) return {};
  }
  return url.substr(0, colon);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

PageOrigin page_origin(std::string_view page_url, std::string_view local_scheme) {
  const std::string_view scheme = scheme_of(page_url);
  const bool local = !local_scheme.empty() && equal_ignoring_case(scheme, local_scheme);
  return PageOrigin{local ? PageOrigin::Kind::Local : PageOrigin::Kind::Remote,
                    std::string(page_url)};
}

std::unexpected<Error> command_not_found(std::string_view cmd) {
  return fail("Command " + std::string(cmd) + " not found");
}

std::unexpected<Error> command_not_allowed(std::string_view cmd) {
  return fail("Command " + std::string(cmd) + " not allowed by ACL");
}

}  // namespace kevo::host
