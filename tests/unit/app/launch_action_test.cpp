/*
 * Checks which action launch_action picks from a command line. Each row of the table holds an
 * argument list and the action expected for it, and one parameterised test compares the two.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kevo::app {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> argv;
  LaunchAction expected;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure
  // instead of its raw bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class LaunchActions : public ::testing::TestWithParam<Case> {};

TEST_P(LaunchActions, TheFirstOfOurOptionsAfterTheProgramCounts) {
  EXPECT_EQ(launch_action(GetParam().argv), GetParam().expected);
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The empty argument list is a row of its own because it lacks even the program
// entry.
INSTANTIATE_TEST_SUITE_P(
    Arguments, LaunchActions,
    ::testing::Values(
        Case{"none", {"kevo-desktop"}, LaunchAction::None}, Case{"empty", {}, LaunchAction::None},
        Case{"play_pause", {"kevo-desktop", "--play-pause"}, LaunchAction::PlayPause},
        Case{"next", {"kevo-desktop", "--next"}, LaunchAction::Next},
        Case{"previous", {"kevo-desktop", "--previous"}, LaunchAction::Previous},
        Case{"toggle", {"kevo-desktop", "--toggle-window"}, LaunchAction::ToggleWindow},
        Case{"show", {"kevo-desktop", "--show"}, LaunchAction::Show},
        Case{"help", {"kevo-desktop", "--help"}, LaunchAction::Help},
        Case{"after_unknown_ones",
             {"kevo-desktop", "--x", "kevo://a", "--next"},
             LaunchAction::Next},
        Case{"first_wins", {"kevo-desktop", "--previous", "--next"}, LaunchAction::Previous},
        // The program's own entry is no option, and look-alikes are not ours.
        Case{"program_named_like_an_option", {"--next"}, LaunchAction::None},
        Case{"look_alikes",
             {"kevo-desktop", "--next=1", "-next", "--NEXT", "next"},
             LaunchAction::None}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kevo::app
