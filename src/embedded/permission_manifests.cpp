/*
 * Lists the commands each service has and turns a permission reference such as
 * "core:window:allow-close" into the command identifiers it allows or denies. The name arrays feed
 * one constant table of manifests, and permission names are derived from the command names when
 * asked for. Expansion splits a reference into service and name, finds the manifest, then either
 * walks a default set recursively or picks out a single permission. Results gather in one output
 * shared by the whole recursion, in the order they are met and without repeats. The first
 * reference that cannot be resolved ends the expansion with an error.
 */
#include "embedded/permission_manifests.h"

#include <algorithm>
#include <utility>

namespace kevo::embedded {

namespace {

using Names = std::span<const std::string_view>;

// The order of the umbrella's members is the order their commands are granted in.
constexpr std::string_view kCoreMembers[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Core services: read-only queries and the event, image, menu, tray and path
// operations are default; anything that creates, closes, shows, hides, moves
// or resizes a window or web view is not.

constexpr std::string_view kAppDefault[] = {
    "version", "name",  "host_version", "identifier", "bundle_type", "default_window_icon",
    "locale",  "theme",
};
constexpr std::string_view kAppOther[] = {"show", "hide", "set_theme", "remove_data_store"};

constexpr std::string_view kEventDefault[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view kImageDefault[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr std::string_view kMenuDefault[] = {
    "create",
    "append_item",
    "append_check_item",
    "append_separator",
    "append_submenu",
    "insert_item",
    "remove_item",
    "clear",
    "item_count",
    "item_ids",
    "item_label",
    "set_item_label",
    "item_enabled",
    "set_item_enabled",
    "item_checked",
    "set_item_checked",
    "set_item_accelerator",
    "set_item_icon",
    "popup",
    "popup_at_pointer",
    "set_window_menu",
    "dispose",
};

constexpr std::string_view kPathDefault[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute",
};

constexpr std::string_view kResourcesDefault[] = {"release"};

constexpr std::string_view kTrayDefault[] = {
    "create",    "remove",    "set_icon",   "set_attention_icon", "set_menu",   "set_tooltip",
    "set_title", "set_label", "set_status", "set_visible",        "is_visible", "status",
};

constexpr std::string_view kWebviewDefault[] = {"list", "url", "user_agent", "zoom_level"};
constexpr std::string_view kWebviewOther[] = {
    "create",   "close",        "show",      "hide",     "navigate", "reload",
    "set_size", "set_position", "set_focus", "set_zoom", "reparent", "clear_browsing_data",
};

constexpr std::string_view kWindowDefault[] = {
    "list",
    "scale_factor",
    "inner_position",
    "outer_position",
    "inner_size",
    "outer_size",
    "is_fullscreen",
    "is_minimized",
    "is_maximized",
    "is_focused",
    "is_decorated",
    "is_resizable",
    "is_maximizable",
    "is_minimizable",
    "is_closable",
    "is_visible",
    "is_enabled",
    "is_always_on_top",
    "is_skip_taskbar",
    "title",
    "theme",
    "current_monitor",
    "primary_monitor",
    "monitor_from_point",
    "available_monitors",
    "cursor_position",
    // The two changes the default set allows: the title bar's maximise
    // double-click and the developer-tools key.
    "internal_toggle_maximize",
    "internal_toggle_devtools",
};
// No default set here includes these, so each has to be named on its own, as in
// "core:window:allow-set-size". Moving a name to the default list would also grant it to every
// holder of "core:default".
constexpr std::string_view kWindowOther[] = {
    "create",
    "close",
    "destroy",
    "show",
    "hide",
    "set_size",
    "set_min_size",
    "set_max_size",
    "set_position",
    "center",
    "maximize",
    "unmaximize",
    "minimize",
    "unminimize",
    "set_fullscreen",
    "set_focus",
    "set_title",
    "set_decorations",
    "set_resizable",
    "set_always_on_top",
    "set_skip_taskbar",
    "set_icon",
    "set_theme",
    "start_dragging",
    "request_user_attention",
    "set_cursor_visible",
};

// Registered services.

constexpr std::string_view kAutostartDefault[] = {"is_enabled"};
constexpr std::string_view kAutostartOther[] = {"enable", "disable"};

constexpr std::string_view kDialogDefault[] = {"message", "ask", "confirm"};
constexpr std::string_view kDialogOther[] = {"open", "save"};

constexpr std::string_view kGlobalShortcutDefault[] = {"is_registered"};
constexpr std::string_view kGlobalShortcutOther[] = {"register", "register_all", "unregister",
                                                     "unregister_all"};

// With no default commands beside it, "process:default" is still a valid reference that expands to
// nothing.
constexpr std::string_view kProcessOther[] = {"exit", "restart"};

constexpr std::string_view kUpdaterDefault[] = {"check"};
constexpr std::string_view kUpdaterOther[] = {"download", "install", "download_and_install"};

constexpr std::string_view kWindowStateDefault[] = {"filename"};
constexpr std::string_view kWindowStateOther[] = {"save_window_state", "restore_state"};

// Service names must be unique, since a lookup stops at the first match. The "core" entry has no
// commands of its own, only member sets, so "core:default" is the one reference to it that
// resolves.
constexpr PermissionManifest kManifests[] = {
    {"core", kCoreMembers, {}, {}},
    {"core:app", {}, kAppDefault, kAppOther},
    {"core:event", {}, kEventDefault, {}},
    {"core:image", {}, kImageDefault, {}},
    {"core:menu", {}, kMenuDefault, {}},
    {"core:path", {}, kPathDefault, {}},
    {"core:resources", {}, kResourcesDefault, {}},
    {"core:tray", {}, kTrayDefault, {}},
    {"core:webview", {}, kWebviewDefault, kWebviewOther},
    {"core:window", {}, kWindowDefault, kWindowOther},
    {"autostart", {}, kAutostartDefault, kAutostartOther},
    {"dialog", {}, kDialogDefault, kDialogOther},
    {"global-shortcut", {}, kGlobalShortcutDefault, kGlobalShortcutOther},
    {"process", {}, {}, kProcessOther},
    {"updater", {}, kUpdaterDefault, kUpdaterOther},
    {"window-state", {}, kWindowStateDefault, kWindowStateOther},
};

constexpr std::string_view kDefaultSetName = "default";
constexpr std::string_view kCorePrefix = "core:";

// The linear search keeps the order of first insertion, which a sorted set would lose.
void append_once(std::vector<std::string>& list, std::string identifier) {
  if (std::ranges::find(list, identifier) == list.end()) list.push_back(std::move(identifier));
}

Error unknown_permission(std::string_view reference) {
  return Error{"Unknown permission: " + std::string(reference)};
}

// `open_sets` holds the default sets being expanded, so that a set taking
// itself in (directly or not) fails instead of recursing for ever.
Result<void> expand_into(std::span<const PermissionManifest> manifests, std::string_view reference,
                         ExpandedPermissions& out, std::vector<std::string_view>& open_sets) {
  // The last colon is the separator because service names may hold one themselves:
  // "core:window:allow-close" splits into "core:window" and "allow-close", and "core:default" into
  // "core" and "default".
  const auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(unknown_permission(reference));
  const std::string_view service = reference.substr(0, colon);
  const std::string_view name = reference.substr(colon + 1);
  const PermissionManifest* manifest = find_manifest(service, manifests);
  if (manifest == nullptr) return std::unexpected(unknown_permission(reference));

  // This name cannot hide a single permission, as those all begin with "allow-" or "deny-".
  if (name == kDefaultSetName) {
    if (std::ranges::find(open_sets, reference) != open_sets.end()) {
      return fail("Permission set includes itself: " + std::string(reference));
    }
    // The views kept here point into the manifests or the caller's reference, both of which
    // outlive the recursion.
    open_sets.push_back(reference);
    // Members come before the set's own commands, so "core:default" starts with the path commands,
    // "plugin:path|resolve_directory" first. A member may be any reference, not just another
    // default set.
    for (const std::string_view member : manifest->included_sets) {
      if (auto expanded = expand_into(manifests, member, out, open_sets); !expanded)
        return expanded;
    }
    for (const std::string_view command : manifest->default_commands) {
      append_once(out.allowed, command_identifier(service, command));
    }
    // Only sets on the current path count as open. Without this removal, a set reached through two
    // different members would be mistaken for a cycle. The error return above skips it, which does
    // no harm because the caller then drops the whole list.
    open_sets.pop_back();
    return {};
  }

  // The name is compared with generated names, not taken apart, so a misspelt command or an
  // unknown prefix falls through to the error below.
  for (const Permission& permission : permissions(*manifest)) {
    if (permission.name != name) continue;
    auto& target = permission.access == Access::Allow ? out.allowed : out.denied;
    append_once(target, command_identifier(service, permission.command));
    return {};
  }
  return std::unexpected(unknown_permission(reference));
}

}  // namespace

std::span<const PermissionManifest> permission_manifests() {
  return kManifests;
}

const PermissionManifest* find_manifest(std::string_view service,
                                        std::span<const PermissionManifest> manifests) {
  const auto found = std::ranges::find(manifests, service, &PermissionManifest::service);
  return found == manifests.end() ? nullptr : &*found;
}

// Only the permission name gets dashes: "set_always_on_top" becomes "allow-set-always-on-top",
// while the command identifier keeps its underscores. Two commands of one service that differ only
// in "_" and "-" would therefore share a name, and expansion would find the first.
std::string permission_name(Access access, std::string_view command) {
  std::string name = access == Access::Allow ? "allow-" : "deny-";
  for (const char c : command) name += c == '_' ? '-' : c;
  return name;
}

// The views refer to the manifest's own strings and must not outlive them.
std::vector<std::string_view> commands(const PermissionManifest& manifest) {
  std::vector<std::string_view> all(manifest.default_commands.begin(),
                                    manifest.default_commands.end());
  all.insert(all.end(), manifest.other_commands.begin(), manifest.other_commands.end());
  return all;
}

// Default and other commands alike yield an allow and a deny entry, so the four event commands
// give eight permissions.
std::vector<Permission> permissions(const PermissionManifest& manifest) {
  std::vector<Permission> all;
  for (const std::string_view command : commands(manifest)) {
    all.push_back({permission_name(Access::Allow, command), Access::Allow, command});
    all.push_back({permission_name(Access::Deny, command), Access::Deny, command});
  }
  return all;
}

// Drops the "core:" prefix: "core:window" with "set_size" gives "plugin:window|set_size", while
// "window-state" stays whole. A service named plain "window" would thus collide with
// "core:window".
std::string command_identifier(std::string_view service, std::string_view command) {
  if (service.starts_with(kCorePrefix)) service.remove_prefix(kCorePrefix.size());
  std::string identifier = "plugin:";
  identifier += service;
  identifier += '|';
  identifier += command;
  return identifier;
}

// On failure whatever was gathered so far is discarded, so a caller never sees a partly expanded
// set. Allowed and denied identifiers are returned side by side; a denial does not remove the same
// command from the allowed list.
Result<ExpandedPermissions> expand_permission(std::string_view reference,
                                              std::span<const PermissionManifest> manifests) {
  ExpandedPermissions out;
  std::vector<std::string_view> open_sets;
  if (auto expanded = expand_into(manifests, reference, out, open_sets); !expanded) {
    return std::unexpected(expanded.error());
  }
  return out;
}

}  // namespace kevo::embedded
