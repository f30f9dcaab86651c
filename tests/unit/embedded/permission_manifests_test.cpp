#include "embedded/permission_manifests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "embedded/permission_gate.h"

namespace kevo::embedded {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::vector<std::string> service_names() {
  std::vector<std::string> names;
  for (const auto& manifest : permission_manifests()) names.emplace_back(manifest.service);
  return names;
}

TEST(PermissionManifests, AreTheSixteenServices) {
  EXPECT_THAT(service_names(),
              ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                          "core:resources", "core:tray", "core:webview", "core:window", "autostart",
                          "dialog", "global-shortcut", "process", "updater", "window-state"));
}

// The umbrella has no commands of its own: "core:default" is the nine core
// defaults, taken in one after the other in the umbrella's order.
TEST(PermissionManifests, UmbrellaTakesInTheNineCoreDefaultsInOrder) {
  const auto* core = find_manifest("core");
  ASSERT_NE(core, nullptr);
  EXPECT_THAT(commands(*core), IsEmpty());
  const auto expanded = expand_permission("core:default");
  ASSERT_TRUE(expanded.has_value()) << expanded.error().text;
  std::vector<std::string> services;  // each run of one service's commands
  for (const std::string& identifier : expanded->allowed) {
    const auto start = identifier.find(':') + 1;
    std::string service = identifier.substr(start, identifier.find('|') - start);
    if (services.empty() || services.back() != service) services.push_back(std::move(service));
  }
  EXPECT_THAT(services, ElementsAre("path", "event", "window", "webview", "app", "image",
                                    "resources", "menu", "tray"));
}

// Each service's permissions: exactly one allow and one deny per command,
// and nothing else; a command listed twice would show up as a repeat here.
TEST(PermissionManifests, HaveOneAllowAndOneDenyPerCommand) {
  for (const auto& manifest : permission_manifests()) {
    std::set<std::string> names;
    for (const auto& permission : permissions(manifest)) {
      EXPECT_TRUE(names.insert(permission.name).second)
          << manifest.service << " repeats " << permission.name;
    }
    for (const std::string_view command : commands(manifest)) {
      EXPECT_TRUE(names.contains(permission_name(Access::Allow, command))) << command;
      EXPECT_TRUE(names.contains(permission_name(Access::Deny, command))) << command;
    }
    EXPECT_EQ(names.size(), 2 * commands(manifest).size()) << manifest.service;
  }
}

// A registered service's commands as a page would send them. Each is
// addressable on its own: its allow permission lets exactly that request
// through a gate that grants it, its deny permission refuses it despite the
// grant. The compiled-in gate grants none of them.
struct RegisteredCase {
  std::string service;
  std::vector<std::string> requests;
};

void PrintTo(const RegisteredCase& c, std::ostream* out) {
  *out << c.service;
}

PermissionGate gate_granting(const ExpandedPermissions& allow, const ExpandedPermissions& deny) {
  const Grant to_local_main{ExecutionContext::local(), {"main"}, {}, std::nullopt};
  GrantTable table;
  for (const std::string& cmd : allow.allowed) table.allowed[cmd].push_back(to_local_main);
  for (const std::string& cmd : deny.denied) table.denied[cmd].push_back(to_local_main);
  return PermissionGate(std::move(table));
}

class RegisteredServiceCommands : public testing::TestWithParam<RegisteredCase> {};

TEST_P(RegisteredServiceCommands, AreEachAllowedAndDeniedOnTheirOwn) {
  const RegisteredCase& c = GetParam();
  const auto* manifest = find_manifest(c.service);
  ASSERT_NE(manifest, nullptr);
  const host::CommandGate compiled_in = page_command_gate();
  ASSERT_TRUE(compiled_in);
  const host::PageOrigin local{host::PageOrigin::Kind::Local, "kevo://localhost/"};

  std::vector<std::string_view> asked;
  for (const std::string& request : c.requests) {
    const std::string_view command = std::string_view(request).substr(request.find('|') + 1);
    asked.push_back(command);
    const auto allow = expand_permission(c.service + ":" + permission_name(Access::Allow, command));
    const auto deny = expand_permission(c.service + ":" + permission_name(Access::Deny, command));
    ASSERT_TRUE(allow.has_value()) << allow.error().text;
    ASSERT_TRUE(deny.has_value()) << deny.error().text;

    EXPECT_TRUE(gate_granting(*allow, {}).resolve(request, "main", "main", local)) << request;
    EXPECT_FALSE(gate_granting(*allow, *deny).resolve(request, "main", "main", local)) << request;
    EXPECT_FALSE(compiled_in(host::CommandRequest{request, "main", "main", local})) << request;
  }
  // And the service has no command beyond these.
  auto listed = commands(*manifest);
  std::ranges::sort(listed);
  std::ranges::sort(asked);
  EXPECT_EQ(listed, asked);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegisteredServiceCommands,
    testing::Values(
        RegisteredCase{
            "autostart",
            {"plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled"}},
        RegisteredCase{"dialog",
                       {"plugin:dialog|message", "plugin:dialog|ask", "plugin:dialog|confirm",
                        "plugin:dialog|open", "plugin:dialog|save"}},
        RegisteredCase{
            "global-shortcut",
            {"plugin:global-shortcut|register", "plugin:global-shortcut|register_all",
             "plugin:global-shortcut|unregister", "plugin:global-shortcut|unregister_all",
             "plugin:global-shortcut|is_registered"}},
        RegisteredCase{"process", {"plugin:process|exit", "plugin:process|restart"}},
        RegisteredCase{"updater",
                       {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
                        "plugin:updater|download_and_install"}},
        RegisteredCase{"window-state",
                       {"plugin:window-state|save_window_state",
                        "plugin:window-state|restore_state", "plugin:window-state|filename"}}),
    [](const auto& info) {
      std::string name = info.param.service;
      std::ranges::replace(name, '-', '_');
      return name;
    });

struct NameCase {
  Access access;
  std::string command;
  std::string name;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class PermissionName : public testing::TestWithParam<NameCase> {};

TEST_P(PermissionName, TurnsEveryUnderscoreIntoAHyphen) {
  EXPECT_EQ(permission_name(GetParam().access, GetParam().command), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PermissionName,
    testing::Values(NameCase{Access::Allow, "set_size", "allow-set-size"},
                    NameCase{Access::Deny, "set_size", "deny-set-size"},
                    NameCase{Access::Allow, "title", "allow-title"},
                    NameCase{Access::Allow, "download_and_install", "allow-download-and-install"},
                    NameCase{Access::Deny, "save_window_state", "deny-save-window-state"}));

TEST(CommandIdentifier, DropsTheCorePrefixOnly) {
  EXPECT_EQ(command_identifier("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(command_identifier("updater", "check"), "plugin:updater|check");
  EXPECT_EQ(command_identifier("window-state", "filename"), "plugin:window-state|filename");
}

std::map<std::string, std::size_t> count_by_service(const std::vector<std::string>& identifiers) {
  std::map<std::string, std::size_t> counts;
  for (const std::string& identifier : identifiers) {
    const auto start = identifier.find(':') + 1;
    ++counts[identifier.substr(start, identifier.find('|') - start)];
  }
  return counts;
}

TEST(CoreDefault, ExpandsToTheNinetyTwoCoreCommands) {
  const auto expanded = expand_permission("core:default");
  ASSERT_TRUE(expanded.has_value()) << expanded.error().text;
  EXPECT_EQ(expanded->allowed.size(), 92U);
  EXPECT_EQ(std::set(expanded->allowed.begin(), expanded->allowed.end()).size(), 92U);
  EXPECT_THAT(expanded->denied, IsEmpty());
  const std::map<std::string, std::size_t> expected{{"app", 8},   {"event", 4},   {"image", 5},
                                                    {"menu", 22}, {"path", 8},    {"resources", 1},
                                                    {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(count_by_service(expanded->allowed), expected);
}

std::vector<std::string> default_commands_of(std::string_view service) {
  const auto expanded = expand_permission(std::string(service) + ":default");
  return expanded ? expanded->allowed : std::vector<std::string>{};
}

TEST(CoreDefault, WindowDefaultsHoldTheQueriesButNoWindowChanges) {
  const auto window = default_commands_of("core:window");
  EXPECT_THAT(window, testing::Contains("plugin:window|inner_size"));
  EXPECT_THAT(window, testing::Contains("plugin:window|title"));
  // Each of these exists (so it can be allowed or denied on its own) but is
  // not granted by default: it would let a page create, close, show, hide,
  // move or resize a window or web view.
  const std::map<std::string_view, std::vector<std::string_view>> changes{
      {"core:window",
       {"create", "close", "destroy", "show", "hide", "set_size", "set_min_size", "set_max_size",
        "set_position", "center", "maximize", "unmaximize", "minimize", "unminimize",
        "set_fullscreen", "start_dragging"}},
      {"core:webview", {"create", "close", "show", "hide", "set_size", "set_position", "reparent"}},
      {"core:app", {"show", "hide"}},
  };
  for (const auto& [service, service_changes] : changes) {
    const auto* manifest = find_manifest(service);
    ASSERT_NE(manifest, nullptr);
    const auto defaults = default_commands_of(service);
    for (const std::string_view command : service_changes) {
      EXPECT_THAT(commands(*manifest), testing::Contains(command)) << service << " " << command;
      EXPECT_THAT(defaults, testing::Not(testing::Contains(command_identifier(service, command))))
          << service << " " << command;
    }
  }
}

struct ExpandCase {
  std::string reference;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::string error;
};

void PrintTo(const ExpandCase& c, std::ostream* out) {
  *out << c.reference;
}

class ExpandPermission : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandPermission, ResolvesSingleReferencesAndRefusesUnknownOnes) {
  const auto expanded = expand_permission(GetParam().reference);
  if (!GetParam().error.empty()) {
    ASSERT_FALSE(expanded.has_value());
    EXPECT_EQ(expanded.error().text, GetParam().error);
    return;
  }
  ASSERT_TRUE(expanded.has_value()) << expanded.error().text;
  EXPECT_EQ(expanded->allowed, GetParam().allowed);
  EXPECT_EQ(expanded->denied, GetParam().denied);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandPermission,
    testing::Values(
        ExpandCase{"core:window:allow-set-size", {"plugin:window|set_size"}, {}, ""},
        ExpandCase{"core:window:deny-set-size", {}, {"plugin:window|set_size"}, ""},
        ExpandCase{
            "updater:allow-download-and-install", {"plugin:updater|download_and_install"}, {}, ""},
        ExpandCase{"process:default", {}, {}, ""},
        // Permission names use hyphens; the command's own spelling is not one.
        ExpandCase{
            "core:window:allow-set_size", {}, {}, "Unknown permission: core:window:allow-set_size"},
        ExpandCase{"core:window:allow-fly", {}, {}, "Unknown permission: core:window:allow-fly"},
        ExpandCase{"core:nothing:default", {}, {}, "Unknown permission: core:nothing:default"},
        ExpandCase{"default", {}, {}, "Unknown permission: default"},
        ExpandCase{"", {}, {}, "Unknown permission: "}));

TEST(ExpandPermission, RefusesASetThatTakesItselfIn) {
  constexpr std::string_view loop_members[] = {"b:default"};
  constexpr std::string_view back_members[] = {"a:default"};
  constexpr std::string_view b_commands[] = {"run"};
  const PermissionManifest manifests[] = {
      {"a", loop_members, {}, {}},
      {"b", back_members, b_commands, {}},
  };
  const auto expanded = expand_permission("a:default", manifests);
  ASSERT_FALSE(expanded.has_value());
  EXPECT_EQ(expanded.error().text, "Permission set includes itself: a:default");
}

}  // namespace
}  // namespace kevo::embedded
