#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kevo::embedded {

// The permission vocabulary of one service that pages may address. Its
// default set ("<service>:default") is `included_sets` followed by the allow
// permissions of `default_commands`, in that order; every command, default or
// not, has one allow and one deny permission.
struct PermissionManifest {
  std::string_view service;  // "core", "core:window", "updater"
  std::span<const std::string_view> included_sets;
  std::span<const std::string_view> default_commands;
  std::span<const std::string_view> other_commands;
};

enum class Access { Allow, Deny };

struct Permission {
  std::string name;  // "allow-set-size"
  Access access;
  std::string_view command;  // "set_size"
};

// The sixteen manifests: the umbrella `core`, its nine core services and the
// six registered services.
[[nodiscard]] std::span<const PermissionManifest> permission_manifests();

// The manifest of `service` among `manifests`, or null.
[[nodiscard]] const PermissionManifest* find_manifest(
    std::string_view service,
    std::span<const PermissionManifest> manifests = permission_manifests());

// "allow-<c>" or "deny-<c>", with every underscore of the command turned into a hyphen.
[[nodiscard]] std::string permission_name(Access access, std::string_view command);

// Every command of the manifest: default commands first, then the others.
[[nodiscard]] std::vector<std::string_view> commands(const PermissionManifest& manifest);

// One allow and one deny permission per command, in command order.
[[nodiscard]] std::vector<Permission> permissions(const PermissionManifest& manifest);

// The command identifier pages send: "plugin:<service>|<command>", core
// services named without their "core:" prefix ("plugin:window|title").
[[nodiscard]] std::string command_identifier(std::string_view service, std::string_view command);

// Command identifiers a permission reference stands for, without repeats, in
// first-seen order.
struct ExpandedPermissions {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

// Expands a reference "<service>:<permission>" ("core:default",
// "core:window:allow-title", "updater:deny-install").
// Fails with "Unknown permission: <reference>" for anything the vocabulary
// lacks, and for a default set that takes itself in.
[[nodiscard]] Result<ExpandedPermissions> expand_permission(
    std::string_view reference,
    std::span<const PermissionManifest> manifests = permission_manifests());

}  // namespace kevo::embedded
