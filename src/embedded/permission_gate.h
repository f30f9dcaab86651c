#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/result.h"

namespace kevo::embedded {

// Where the page that sends a command was loaded from. Local means a scheme
// the shell registered itself (the built-in asset scheme); every other page
// is remote and carries its URL.
class Origin {
 public:
  [[nodiscard]] static Origin local() { return Origin(Kind::Local, {}); }
  [[nodiscard]] static Origin remote(std::string url) {
    return Origin(Kind::Remote, std::move(url));
  }

  [[nodiscard]] bool is_local() const { return kind_ == Kind::Local; }
  [[nodiscard]] const std::string& url() const { return url_; }

 private:
  enum class Kind { Local, Remote };
  Origin(Kind kind, std::string url) : kind_(kind), url_(std::move(url)) {}

  Kind kind_;
  std::string url_;
};

// The content a grant admits: local pages, or remote pages whose URL matches a pattern.
class ExecutionContext {
 public:
  [[nodiscard]] static ExecutionContext local() { return ExecutionContext(std::nullopt); }
  [[nodiscard]] static ExecutionContext remote(std::string url_pattern) {
    return ExecutionContext(std::move(url_pattern));
  }

  [[nodiscard]] bool is_local() const { return !url_pattern_.has_value(); }

  // Local admits local; remote admits a remote origin whose URL the pattern matches.
  [[nodiscard]] bool admits(const Origin& origin) const;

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

// "Command {cmd} not found": what the host answers for a command it has no
// handler for, after the gate let it through.
[[nodiscard]] std::unexpected<Error> command_not_found(std::string_view cmd);

// "Command {cmd} not allowed by ACL": the refusal.
[[nodiscard]] std::unexpected<Error> command_not_allowed(std::string_view cmd);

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

  // The gate over the compiled-in table.
  [[nodiscard]] static Result<PermissionGate> create();

  // The allowed grants of `cmd` that admit the origin and match the window or
  // web-view label; empty when none does.
  [[nodiscard]] std::vector<const Grant*> matching_grants(std::string_view cmd,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const Origin& origin) const;

  // Success: hand the request to the host, which runs the command or, having
  // no handler for it, answers with command_not_found(cmd). Failure: reject
  // the request with the error's text; "Command {cmd} not allowed by ACL" for a
  // refusal, "Command {cmd} not found" for an identifier without "plugin:"
  // (the shell defines no application commands).
  [[nodiscard]] Result<void> resolve(std::string_view cmd, std::string_view window_label,
                                     std::string_view webview_label, const Origin& origin) const;

  [[nodiscard]] const GrantTable& table() const { return table_; }

 private:
  GrantTable table_;
};

}  // namespace kevo::embedded
