#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/command_request.h"
#include "base/result.h"

namespace kevo::embedded {

// Whole-text match of a glob pattern: `*` stands for any run of characters
// (the empty one too), `?` for exactly one; every other character stands for
// itself. Used for window and web-view labels and remote URL patterns.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

// The content a grant admits: local pages, or remote pages whose URL matches a pattern.
class ExecutionContext {
 public:
  [[nodiscard]] static ExecutionContext local() { return ExecutionContext(std::nullopt); }
  [[nodiscard]] static ExecutionContext remote(std::string url_pattern) {
    return ExecutionContext(std::move(url_pattern));
  }

  [[nodiscard]] bool is_local() const { return !url_pattern_.has_value(); }

  // Local admits local; remote admits a remote origin whose URL the pattern matches.
  [[nodiscard]] bool admits(const host::PageOrigin& origin) const;

 private:
  explicit ExecutionContext(std::optional<std::string> url_pattern)
      : url_pattern_(std::move(url_pattern)) {}

  std::optional<std::string> url_pattern_;  // none for local content
};

struct Grant {
  ExecutionContext context = ExecutionContext::local();
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<std::string> scope;
};

using GrantMap = std::map<std::string, std::vector<Grant>, std::less<>>;
using ScopeMap = std::map<std::string, std::vector<std::string>, std::less<>>;

struct GrantTable {
  GrantMap allowed;
  GrantMap denied;
  ScopeMap command_scopes;
  ScopeMap global_scopes;
};

// The table compiled into the shell: the commands of "core:default", each
// granted to local content in the window `main`; nothing denied, no scopes.
[[nodiscard]] Result<GrantTable> build_grant_table();

// The host's internal command that fetches the data of a reply channel. It is
// exempt from the table and always goes on to the host.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__kevo_channel__|fetch";

struct PluginCommand {
  std::string_view service;
  std::string_view command;
};

// Splits "plugin:<service>|<command>" at the first `|`; nothing for an
// identifier without the prefix or without a `|`.
[[nodiscard]] std::optional<PluginCommand> parse_plugin_command(std::string_view cmd);

// Decides, for every command request a page sends, whether it may go on to
// the host. Immutable once built, so any thread may ask.
class PermissionGate {
 public:
  explicit PermissionGate(GrantTable table) : table_(std::move(table)) {}

  // The allowed grants of `cmd` that admit the origin and match the window or
  // web-view label; empty when none does.
  [[nodiscard]] std::vector<const Grant*> matching_grants(std::string_view cmd,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const host::PageOrigin& origin) const;

  // Success: hand the request to the host, which runs the command or, having
  // no handler for it, answers "Command {cmd} not found". Failure: reject
  // the request with the error's text; "Command {cmd} not allowed by ACL" for a
  // refusal, "Command {cmd} not found" for an identifier without "plugin:"
  // (the shell defines no application commands).
  [[nodiscard]] Result<void> resolve(std::string_view cmd, std::string_view window_label,
                                     std::string_view webview_label,
                                     const host::PageOrigin& origin) const;

 private:
  GrantTable table_;
};

// The gate every page command request passes, over the compiled-in table.
// That table cannot fail to build; should it ever, the gate is empty, and
// the host refuses every request.
[[nodiscard]] host::CommandGate page_command_gate();

}  // namespace kevo::embedded
