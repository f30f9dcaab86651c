#include "embedded/permission_gate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kevo::embedded {
namespace {

const Origin kFrontend = Origin::remote("https://kevomusic.example/");
const Origin kLocalPage = Origin::local();

struct GateCase {
  std::string name;
  std::string cmd;
  std::string window;
  std::string webview;
  Origin origin;
  std::string refusal;  // empty: admitted
};

void PrintTo(const GateCase& c, std::ostream* out) {
  *out << c.name;
}

std::string not_allowed(const std::string& cmd) {
  return "Command " + cmd + " not allowed by ACL";
}

std::vector<GateCase> gate_cases() {
  std::vector<GateCase> cases{
      // Granted to `main`, but for local content only.
      {"RemoteMainTitle", "plugin:window|title", "main", "main", kFrontend,
       not_allowed("plugin:window|title")},
      {"LocalMainTitle", "plugin:window|title", "main", "main", kLocalPage, ""},
      {"LocalMainInnerSize", "plugin:window|inner_size", "main", "main", kLocalPage, ""},
      {"LocalMainSetSize", "plugin:window|set_size", "main", "main", kLocalPage,
       not_allowed("plugin:window|set_size")},
      {"LocalMainShow", "plugin:window|show", "main", "main", kLocalPage,
       not_allowed("plugin:window|show")},
      {"LocalMainPathJoin", "plugin:path|join", "main", "main", kLocalPage, ""},
      {"LocalMainOtherWebviewLabel", "plugin:window|title", "main", "player-view", kLocalPage, ""},
      {"LocalSplashTitle", "plugin:window|title", "splash", "splash", kLocalPage,
       not_allowed("plugin:window|title")},
      {"RemoteSplashTitle", "plugin:window|title", "splash", "splash", kFrontend,
       not_allowed("plugin:window|title")},
      {"LocalMiniPlayerTitle", "plugin:window|title", "mini-player", "mini-player", kLocalPage,
       not_allowed("plugin:window|title")},
      {"RemoteMiniPlayerInnerSize", "plugin:window|inner_size", "mini-player", "mini-player",
       kFrontend, not_allowed("plugin:window|inner_size")},
      // There are no web-view patterns, so a web view labelled `main` in another window gains
      // nothing.
      {"SplashWindowWithMainWebview", "plugin:window|title", "splash", "main", kLocalPage,
       not_allowed("plugin:window|title")},
      // Labels are compared exactly.
      {"LabelIsCaseSensitive", "plugin:window|title", "Main", "Main", kLocalPage,
       not_allowed("plugin:window|title")},
      // Granted nowhere: refused by the table, never handed on as "not found".
      {"UnknownWindowCommand", "plugin:window|self_destruct", "main", "main", kLocalPage,
       not_allowed("plugin:window|self_destruct")},
      {"UnknownService", "plugin:telemetry|send", "main", "main", kLocalPage,
       not_allowed("plugin:telemetry|send")},
      {"NoCommandPart", "plugin:window", "main", "main", kLocalPage, not_allowed("plugin:window")},
      // The shell defines no application commands.
      {"ApplicationCommandLocal", "open_settings", "main", "main", kLocalPage,
       "Command open_settings not found"},
      {"ApplicationCommandRemote", "open_settings", "main", "main", kFrontend,
       "Command open_settings not found"},
      {"PrefixIsCaseSensitive", "Plugin:window|title", "main", "main", kLocalPage,
       "Command Plugin:window|title not found"},
      {"ChannelFetchIsExempt", std::string(kChannelFetchCommand), "mini-player", "mini-player",
       kFrontend, ""},
  };
  // None of the registered services' permissions is granted, to any page.
  const std::vector<std::string> registered{
      "plugin:updater|check",           "plugin:updater|download_and_install",
      "plugin:process|restart",         "plugin:dialog|message",
      "plugin:window-state|filename",   "plugin:autostart|enable",
      "plugin:global-shortcut|register"};
  for (const std::string& cmd : registered) {
    std::string base = cmd.substr(cmd.find(':') + 1);
    for (char& c : base) {
      if (c == '|' || c == '-') c = '_';
    }
    cases.push_back({"Remote_" + base, cmd, "main", "main", kFrontend, not_allowed(cmd)});
    cases.push_back({"Local_" + base, cmd, "main", "main", kLocalPage, not_allowed(cmd)});
  }
  return cases;
}

class CompiledInGate : public testing::TestWithParam<GateCase> {};

TEST_P(CompiledInGate, Decides) {
  const auto gate = PermissionGate::create();
  ASSERT_TRUE(gate.has_value()) << gate.error().text;
  const GateCase& c = GetParam();
  const auto decision = gate->resolve(c.cmd, c.window, c.webview, c.origin);
  if (c.refusal.empty()) {
    EXPECT_TRUE(decision.has_value()) << decision.error().text;
  } else {
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error().text, c.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CompiledInGate, testing::ValuesIn(gate_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(CompiledInGrantTable, GrantsEachCoreDefaultOnceToLocalMain) {
  const auto table = build_grant_table();
  ASSERT_TRUE(table.has_value()) << table.error().text;
  EXPECT_EQ(table->allowed.size(), 92U);
  for (const auto& [cmd, grants] : table->allowed) {
    ASSERT_EQ(grants.size(), 1U) << cmd;
    const Grant& grant = grants.front();
    EXPECT_TRUE(grant.context.is_local()) << cmd;
    EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"}) << cmd;
    EXPECT_TRUE(grant.webview_patterns.empty()) << cmd;
    EXPECT_FALSE(grant.scope.has_value()) << cmd;
  }
  EXPECT_TRUE(table->denied.empty());
  EXPECT_TRUE(table->command_scopes.empty());
  EXPECT_TRUE(table->global_scopes.empty());
}

// The compiled-in table has no denial, no remote grant and no web-view
// pattern; this table has one of each, so the rest of the rule is exercised.
class HandMadeGate : public testing::Test {
 protected:
  static PermissionGate make_gate() {
    GrantTable table;
    table.allowed["plugin:window|title"].push_back(
        {ExecutionContext::remote("https://kevomusic.example/*"), {"mini-*"}, {}, std::nullopt});
    table.allowed["plugin:window|title"].push_back(
        {ExecutionContext::local(), {}, {"player-?"}, std::nullopt});
    table.allowed["plugin:window|hide"].push_back(
        {ExecutionContext::local(), {"main"}, {}, std::nullopt});
    table.denied["plugin:window|hide"].push_back(
        {ExecutionContext::local(), {"nobody"}, {}, std::nullopt});
    return PermissionGate(std::move(table));
  }

  const PermissionGate gate_ = make_gate();
};

TEST_F(HandMadeGate, RemoteGrantNeedsItsUrlPatternAndLabel) {
  EXPECT_TRUE(gate_.resolve("plugin:window|title", "mini-player", "x",
                            Origin::remote("https://kevomusic.example/desktop/mini-player")));
  EXPECT_FALSE(gate_.resolve("plugin:window|title", "mini-player", "x",
                             Origin::remote("https://other.example/desktop/mini-player")));
  EXPECT_FALSE(gate_.resolve("plugin:window|title", "main", "x",
                             Origin::remote("https://kevomusic.example/")));
  // A remote grant admits no local page.
  EXPECT_FALSE(gate_.resolve("plugin:window|title", "mini-player", "x", Origin::local()));
}

TEST_F(HandMadeGate, WebviewPatternAloneAdmits) {
  EXPECT_TRUE(gate_.resolve("plugin:window|title", "splash", "player-1", Origin::local()));
  EXPECT_FALSE(gate_.resolve("plugin:window|title", "splash", "player-10", Origin::local()));
  EXPECT_EQ(
      gate_.matching_grants("plugin:window|title", "splash", "player-1", Origin::local()).size(),
      1U);
}

TEST_F(HandMadeGate, DenialWinsOverAMatchingGrant) {
  const auto decision = gate_.resolve("plugin:window|hide", "main", "main", Origin::local());
  ASSERT_FALSE(decision.has_value());
  EXPECT_EQ(decision.error().text, "Command plugin:window|hide not allowed by ACL");
}

TEST(PluginCommand, SplitsAtTheFirstBar) {
  const auto parsed = parse_plugin_command("plugin:window|a|b");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->service, "window");
  EXPECT_EQ(parsed->command, "a|b");
  EXPECT_FALSE(parse_plugin_command("window|title").has_value());
  EXPECT_FALSE(parse_plugin_command("plugin:window").has_value());
}

}  // namespace
}  // namespace kevo::embedded
