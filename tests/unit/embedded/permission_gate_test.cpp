#include "embedded/permission_gate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "embedded/permission_manifests.h"

namespace kevo::embedded {
namespace {

using host::CommandRequest;
using host::PageOrigin;

const PageOrigin kFrontend{PageOrigin::Kind::Remote, "https://kevomusic.example/"};
const PageOrigin kLocalPage{PageOrigin::Kind::Local, "kevo://localhost/index.html"};

PageOrigin remote(std::string url) {
  return PageOrigin{PageOrigin::Kind::Remote, std::move(url)};
}

struct GateCase {
  std::string name;
  std::string cmd;
  std::string window;
  std::string webview;
  PageOrigin origin;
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

// Through the gate the shell hands the host, so a request field that
// reached the table in the wrong place would show here.
class CompiledInGate : public testing::TestWithParam<GateCase> {};

TEST_P(CompiledInGate, Decides) {
  const host::CommandGate gate = page_command_gate();
  ASSERT_TRUE(gate);
  const GateCase& c = GetParam();
  const auto decision = gate(CommandRequest{c.cmd, c.window, c.webview, c.origin});
  if (c.refusal.empty()) {
    EXPECT_TRUE(decision.has_value()) << decision.error().text;
  } else {
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error().text, c.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CompiledInGate, testing::ValuesIn(gate_cases()),
                         [](const auto& info) { return info.param.name; });

// Every core default is asked for as a page would ask: local content in
// `main` gets each, and neither a remote page nor another window gets any.
TEST(CompiledInGate, AdmitsEachCoreDefaultToLocalMainOnly) {
  const host::CommandGate gate = page_command_gate();
  ASSERT_TRUE(gate);
  const auto expanded = expand_permission("core:default");
  ASSERT_TRUE(expanded.has_value()) << expanded.error().text;
  ASSERT_FALSE(expanded->allowed.empty());
  for (const std::string& cmd : expanded->allowed) {
    EXPECT_TRUE(gate(CommandRequest{cmd, "main", "main", kLocalPage})) << cmd;
    EXPECT_FALSE(gate(CommandRequest{cmd, "main", "main", kFrontend})) << cmd;
    EXPECT_FALSE(gate(CommandRequest{cmd, "splash", "splash", kLocalPage})) << cmd;
    EXPECT_FALSE(gate(CommandRequest{cmd, "mini-player", "mini-player", kLocalPage})) << cmd;
  }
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
                            remote("https://kevomusic.example/desktop/mini-player")));
  EXPECT_FALSE(gate_.resolve("plugin:window|title", "mini-player", "x",
                             remote("https://other.example/desktop/mini-player")));
  EXPECT_FALSE(
      gate_.resolve("plugin:window|title", "main", "x", remote("https://kevomusic.example/")));
  // A remote grant admits no local page.
  EXPECT_FALSE(gate_.resolve("plugin:window|title", "mini-player", "x", kLocalPage));
}

TEST_F(HandMadeGate, WebviewPatternAloneAdmits) {
  EXPECT_TRUE(gate_.resolve("plugin:window|title", "splash", "player-1", kLocalPage));
  EXPECT_FALSE(gate_.resolve("plugin:window|title", "splash", "player-10", kLocalPage));
  EXPECT_EQ(gate_.matching_grants("plugin:window|title", "splash", "player-1", kLocalPage).size(),
            1U);
}

TEST_F(HandMadeGate, DenialWinsOverAMatchingGrant) {
  const auto decision = gate_.resolve("plugin:window|hide", "main", "main", kLocalPage);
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
