#include "controls/tray_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kevo::controls {
namespace {

// The targets' answers for one activation, and what the activation did.
struct Targets final : TrayTargets {
  // The defaults describe a mini-player that exists but is hidden, with autostart off and
  // switching it working. Cases override only what they need.
  bool mini_player_exists = true;
  // Holds either an answer or an error, so a case can make the visibility query itself fail.
  Result<bool> mini_player_shown = false;
  bool autostart_on = false;
  bool switch_fails = false;
  // Only calls that change something are recorded; the queries leave no trace, so expected lists
  // hold effects alone.
  std::vector<std::string> done;

  void show_main() override { done.emplace_back("show main"); }
  // The view is copied into a string, so the record does not depend on how long the caller's text
  // lives.
  void call_bridge(std::string_view method) override {
    done.push_back("bridge " + std::string(method));
  }
  bool has_mini_player() override { return mini_player_exists; }
  Result<bool> mini_player_visible() override { return mini_player_shown; }
  void show_mini_player() override { done.emplace_back("show mini-player"); }
  void hide_mini_player() override { done.emplace_back("hide mini-player"); }
  void mark_mini_player(bool shown) override {
    done.emplace_back(shown ? "set mini-player mark" : "clear mini-player mark");
  }
  bool autostart_enabled() override { return autostart_on; }
  Result<> switch_autostart(bool enable) override {
    done.emplace_back(enable ? "enable autostart" : "disable autostart");
    // The attempt is recorded before the failure is returned, so a failing case still shows which
    // direction was asked for.
    if (switch_fails) return fail("the autostart folder is a file");
    return {};
  }
  void mark_autostart(bool enabled) override {
    done.emplace_back(enabled ? "set autostart mark" : "clear autostart mark");
  }
  void check_updates() override { done.emplace_back("check for updates"); }
  void quit() override { done.emplace_back("quit"); }
};

struct ActivationCase {
  std::string name;
  std::string id;
  Targets targets;
  std::vector<std::string> expected;
};

void PrintTo(const ActivationCase& c, std::ostream* out) {
  *out << c.name;
}

// Builds targets that differ from the defaults, inside a table row. It takes a plain function
// pointer, so the lambdas passed to it cannot capture anything.
Targets with(void (*set)(Targets&)) {
  Targets targets;
  set(targets);
  return targets;
}

class Activation : public testing::TestWithParam<ActivationCase> {};

TEST_P(Activation, DoesWhatTheEntryAsksForInOrder) {
  // The parameter is const and activation appends to the record, so the test works on a copy.
  Targets targets = GetParam().targets;
  activate_entry(GetParam().id, targets);
  EXPECT_EQ(targets.done, GetParam().expected);
}

// Toggles act on the state before the activation: with autostart on, the entry disables it and
// then clears the mark. Where the expected list is empty, the activation must neither act nor
// touch a mark.
INSTANTIATE_TEST_SUITE_P(
    Entries, Activation,
    testing::Values(
        ActivationCase{"Show", "show", {}, {"show main"}},
        ActivationCase{"PlayPause", "play_pause", {}, {"bridge togglePlay"}},
        ActivationCase{"Next", "next", {}, {"bridge next"}},
        ActivationCase{"Prev", "prev", {}, {"bridge prev"}},
        ActivationCase{
            "MiniPlayerHidden", "mini_player", {}, {"show mini-player", "set mini-player mark"}},
        ActivationCase{"MiniPlayerShown",
                       "mini_player",
                       with([](Targets& t) { t.mini_player_shown = true; }),
                       {"hide mini-player", "clear mini-player mark"}},
        // A failed visibility query counts as hidden.
        ActivationCase{"MiniPlayerQueryFailed",
                       "mini_player",
                       with([](Targets& t) { t.mini_player_shown = fail("the loop is gone"); }),
                       {"show mini-player", "set mini-player mark"}},
        ActivationCase{"MiniPlayerMissing",
                       "mini_player",
                       with([](Targets& t) { t.mini_player_exists = false; }),
                       {}},
        ActivationCase{"AutostartOff", "autostart", {}, {"enable autostart", "set autostart mark"}},
        ActivationCase{"AutostartOn",
                       "autostart",
                       with([](Targets& t) { t.autostart_on = true; }),
                       {"disable autostart", "clear autostart mark"}},
        // The toolkit's own flip of the mark is undone by the handler; a
        // failed switch must not set the mark on top of that.
        ActivationCase{"AutostartSwitchFails",
                       "autostart",
                       with([](Targets& t) { t.switch_fails = true; }),
                       {"enable autostart"}},
        ActivationCase{"CheckUpdates", "check_updates", {}, {"check for updates"}},
        ActivationCase{"Quit", "quit", {}, {"quit"}},
        // Ids are matched exactly: other spellings ask for nothing.
        ActivationCase{"Empty", "", {}, {}}, ActivationCase{"KebabCase", "mini-player", {}, {}},
        ActivationCase{"UpperCase", "Quit", {}, {}},
        ActivationCase{"BridgeMethodName", "togglePlay", {}, {}},
        ActivationCase{"TrailingSpace", "next ", {}, {}}),
    [](const auto& info) { return info.param.name; });

// An id in the menu that the handler does not know would give an entry that
// does nothing when the user picks it.
TEST(Activation, EveryEntryOfTheMenuDoesSomething) {
  for (const MenuEntry& entry : kTrayMenu) {
    // Separators ask for no action, so the check below does not apply to them.
    if (entry.kind == EntryKind::Separator) continue;
    // Fresh targets for each entry; with a shared record, one working entry would hide a later one
    // that does nothing.
    Targets targets;
    activate_entry(entry.id, targets);
    EXPECT_FALSE(targets.done.empty()) << entry.id;
  }
}

}  // namespace
}  // namespace kevo::controls
