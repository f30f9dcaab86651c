#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/command_request.h"

namespace kevo::host {

// An RGBA image, 8 bits per channel, rows top to bottom, not premultiplied.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// One answer of the built-in page scheme.
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers a request URI on the built-in scheme, given the address of the
// page that asks: the origin the request carries (a frame's, for a request
// from a frame), or else the web view's own address. Runs on the task
// runner, never on the main thread.
using SchemeHandler =
    std::function<SchemeResponse(const std::string& request_uri, const std::string& initiator_uri)>;

// Everything built from compiled-in data that the host needs. It is built
// once at start-up and handed to the application whole.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string scheme;  // the built-in page scheme, e.g. "kevo"
  std::optional<Image> default_icon;
  SchemeHandler scheme_handler;
  // Every page command request passes it; without one, every request is refused.
  CommandGate command_gate;
};

}  // namespace kevo::host
