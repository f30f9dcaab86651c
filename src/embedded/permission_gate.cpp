/*
 * Turns one granted permission set into maps keyed by full command identifier, then judges each
 * page request against them. page_command_gate builds the table once and moves it into the closure
 * it returns, so requests only read it. A request is tested in a fixed order: prefix,
 * channel-fetch exemption, shape, denials, then grants by origin and label.
 */
#include "embedded/permission_gate.h"

#include <cstddef>
#include <utility>

#include "embedded/permission_manifests.h"

namespace kevo::embedded {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The one permission set granted, and to whom.
constexpr std::string_view kGrantedSet = "core:default";
// Used as a glob pattern; with no wildcard in it, the label must equal it exactly.
constexpr std::string_view kGrantedWindow = "main";

// An empty pattern list matches nothing, so a grant without web-view patterns can be met through
// its window label alone.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& pattern : patterns) {
    if (glob_match(pattern, label)) return true;
  }
  return false;
}

}  // namespace

// Pattern "a*c" on "abcc": the star first takes nothing, then "b", then "bc", after which the last
// "c" ends pattern and text together.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where the last `*` was and how much text it has taken so far; on a
  // mismatch it takes one more character. Linear backtracking, no recursion.
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The two kinds do not overlap: even a remote pattern of "*" refuses a local page.
bool ExecutionContext::admits(const host::PageOrigin& origin) const {
  if (is_local()) return origin.is_local();
  return !origin.is_local() && glob_match(*url_pattern_, origin.url);
}

Result<GrantTable> build_grant_table() {
  auto expanded = expand_permission(kGrantedSet);
  if (!expanded) return std::unexpected(expanded.error());
  const Grant grant{ExecutionContext::local(), {std::string(kGrantedWindow)}, {}, std::nullopt};
  GrantTable table;
  for (std::string& identifier : expanded->allowed) {
    table.allowed[std::move(identifier)].push_back(grant);
  }
  // resolve looks only at the keys of this map, so the window and context stored here do not
  // narrow a denial.
  for (std::string& identifier : expanded->denied) {
    table.denied[std::move(identifier)].push_back(grant);
  }
  return table;
}

std::optional<PluginCommand> parse_plugin_command(std::string_view cmd) {
  if (!cmd.starts_with(kPluginPrefix)) return std::nullopt;
  cmd.remove_prefix(kPluginPrefix.size());
  const auto bar = cmd.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // Both halves are views into the caller's text, and either may be empty: "plugin:|" still
  // parses.
  return PluginCommand{cmd.substr(0, bar), cmd.substr(bar + 1)};
}

std::vector<const Grant*> PermissionGate::matching_grants(std::string_view cmd,
                                                          std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const host::PageOrigin& origin) const {
  std::vector<const Grant*> matching;
  const auto entry = table_.allowed.find(cmd);
  if (entry == table_.allowed.end()) return matching;
  for (const Grant& grant : entry->second) {
    if (!grant.context.admits(origin)) continue;
    if (any_matches(grant.window_patterns, window_label) ||
        any_matches(grant.webview_patterns, webview_label)) {
      // Points into table_, so the result must not outlive the gate.
      matching.push_back(&grant);
    }
  }
  return matching;
}

Result<void> PermissionGate::resolve(std::string_view cmd, std::string_view window_label,
                                     std::string_view webview_label,
                                     const host::PageOrigin& origin) const {
  if (!cmd.starts_with(kPluginPrefix)) return host::command_not_found(cmd);
  // Stands before both table lookups, so neither a missing grant nor a denial can stop the channel
  // fetch.
  if (cmd == kChannelFetchCommand) return {};
  // A malformed identifier cannot be in the table; refuse it like any ungranted one.
  if (!parse_plugin_command(cmd)) return host::command_not_allowed(cmd);
  // A denial wins over any grant, whoever asks.
  if (table_.denied.contains(cmd)) return host::command_not_allowed(cmd);
  if (matching_grants(cmd, window_label, webview_label, origin).empty()) {
    return host::command_not_allowed(cmd);
  }
  return {};
}

host::CommandGate page_command_gate() {
  auto table = build_grant_table();
  if (!table) return {};
  return [gate = PermissionGate(std::move(*table))](const host::CommandRequest& request) {
    return gate.resolve(request.command, request.window_label, request.webview_label,
                        request.origin);
  };
}

}  // namespace kevo::embedded
