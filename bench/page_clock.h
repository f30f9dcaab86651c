#pragma once

// The page's own clock, for timing a call to the moment a page's script runs
// rather than to the moment a request the script sends reaches our server:
// the request's trip through the engine's network process is not part of
// the call. A cross-origin-isolated page reads a clock of 20 µs steps
// (otherwise whole milliseconds), on the wall-clock scale, which the
// benchmark reads with CLOCK_REALTIME.

#include <libsoup/soup.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kevo::bench {

// Headers that make the page cross-origin isolated, and so give it the fine clock.
inline void isolate_page(SoupServerMessage* message) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cross-Origin-Opener-Policy", "same-origin");
  soup_message_headers_replace(headers, "Cross-Origin-Embedder-Policy", "require-corp");
}

// The clock the page reads as (performance.timeOrigin + performance.now()), in ms.
inline double realtime_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A hit's body: "<name> <page time in ms>"; a body without a time is a name only.
struct Stamped {
  std::string name;
  std::optional<double> page_ms;
};

inline Stamped parse_stamped(std::string_view body) {
  const auto space = body.rfind(' ');
  if (space == std::string_view::npos) return {std::string(body), std::nullopt};
  const std::string number(body.substr(space + 1));
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end == number.c_str() || *end != '\0') return {std::string(body), std::nullopt};
  return {std::string(body.substr(0, space)), value};
}

}  // namespace kevo::bench
