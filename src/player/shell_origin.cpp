/*
 * Matches the origin as a case-insensitive prefix of the URI, then checks that the authority ends
 * right there.
 */
#include "player/shell_origin.h"

#include <algorithm>
#include <cctype>

namespace kevo::player {

bool at_origin(std::string_view uri, std::string_view origin) {
  // An empty origin would be a prefix of everything, so it matches nothing. The size check keeps
  // the comparison within `uri`.
  if (origin.empty() || uri.size() < origin.size()) return false;
  const bool same = std::equal(origin.begin(), origin.end(), uri.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
  if (!same) return false;
  // "https://a.example" must not admit "https://a.example.evil" or
  // "https://a.example:8443".
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace kevo::player
