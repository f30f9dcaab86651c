/*
 * Fills the placeholders of an endpoint address by editing it as text, then parses the outcome
 * again, since a substituted value can change its structure.
 */
#include "update/endpoint_url.h"

#include <array>
#include <utility>

namespace kevo::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so a value that contains `from` is not expanded again and
    // the loop ends.
    pos += to.size();
  }
}

}  // namespace

// "1.2.0+5" becomes "1.2.0%2B5"; a bare `+` in a query is commonly read as a space.
std::string percent_encode_version(std::string_view version) {
  // Every printable ASCII character but `+` stays.
  return percent_encode(version, " !\"#$%&'()*,/:;<=>?@[\\]^`{|}");
}

Result<Url> endpoint_request_url(const Url& endpoint, const PlaceholderValues& values) {
  const std::string version = percent_encode_version(values.current_version);
  const std::array<std::pair<std::string_view, std::string_view>, 4> names = {{
      {"current_version", version},
      {"target", values.target},
      {"arch", values.arch},
      {"bundle_type", values.bundle_type},
  }};
  std::string text = endpoint.text();
  for (const auto& [name, value] : names) {
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : names) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  return parse_url(text);
}

}  // namespace kevo::update
