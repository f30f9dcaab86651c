#pragma once

#include <functional>
#include <string>

#include "host/page_origin.h"
#include "host/result.h"

namespace kevo::host {

// One command a page asked the host to run, with what the host itself knows
// about the page that asked (never what the page claims about itself).
struct CommandRequest {
  std::string command;  // "plugin:window|title"
  std::string window_label;
  std::string webview_label;
  PageOrigin origin;
};

// Decides every command request before the host runs it. Success lets it
// through; a failure rejects the page's call with the error's text.
using CommandGate = std::function<Result<void>(const CommandRequest&)>;

}  // namespace kevo::host
