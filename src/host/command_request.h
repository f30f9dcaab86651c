#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kevo::host {

// Where a page that sends a command request was loaded from. Local means a
// scheme the shell registered with the web engine itself; everything else,
// the service's https origin above all, is remote and keeps its address.
struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;

  [[nodiscard]] bool is_local() const { return kind == Kind::Local; }
};

// The origin of the page at `page_url`: local only when the address uses
// `local_scheme` (compared without regard to case, as URI schemes are).
[[nodiscard]] PageOrigin page_origin(std::string_view page_url, std::string_view local_scheme);

// One command a page asked the host to run, with what the host itself knows
// about the page that asked (never what the page claims about itself).
struct CommandRequest {
  std::string command;  // "plugin:window|title"
  std::string window_label;
  std::string webview_label;
  PageOrigin origin;
};

// The two refusals a page's call can get: "Command {cmd} not found" for a
// command nothing answers, "Command {cmd} not allowed by ACL" for one the
// gate does not let through.
[[nodiscard]] std::unexpected<Error> command_not_found(std::string_view cmd);
[[nodiscard]] std::unexpected<Error> command_not_allowed(std::string_view cmd);

// Decides every command request before the host runs it. Success lets it
// through; a failure rejects the page's call with the error's text.
using CommandGate = std::function<Result<void>(const CommandRequest&)>;

}  // namespace kevo::host
