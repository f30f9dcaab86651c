#include "embedded/permission_gate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kevo::embedded {
namespace {

struct GlobCase {
  std::string name;
  std::string pattern;
  std::string text;
  bool matches;
};

void PrintTo(const GlobCase& c, std::ostream* out) {
  *out << c.name;
}

class GlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesTheWholeText) {
  EXPECT_EQ(glob_match(GetParam().pattern, GetParam().text), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatch,
    testing::Values(GlobCase{"LiteralEqual", "main", "main", true},
                    GlobCase{"LiteralIsNotAPrefixMatch", "main", "main2", false},
                    GlobCase{"LiteralIsNotASuffixMatch", "main", "mai", false},
                    GlobCase{"LiteralIsCaseSensitive", "main", "Main", false},
                    GlobCase{"StarAlone", "*", "mini-player", true},
                    GlobCase{"StarTakesEmpty", "main*", "main", true},
                    GlobCase{"StarSuffix", "*-player", "mini-player", true},
                    GlobCase{"StarInside", "m*n", "main", true},
                    GlobCase{"StarNeedsTheRest", "m*x", "main", false},
                    GlobCase{"StarBacktracks", "*a*b", "aXbab", true},
                    GlobCase{"StarBacktracksAndFails", "*a*b", "aXbaX", false},
                    GlobCase{"QuestionIsOneCharacter", "ma?n", "main", true},
                    GlobCase{"QuestionIsNotEmpty", "main?", "main", false},
                    GlobCase{"StarInTextIsStillAWildcardInPattern", "*a", "*xa", true},
                    GlobCase{"EmptyPatternMatchesOnlyEmpty", "", "main", false},
                    GlobCase{"EmptyBoth", "", "", true},
                    GlobCase{"UrlPattern", "https://kevomusic.example/*",
                             "https://kevomusic.example/desktop/mini-player", true},
                    GlobCase{"UrlPatternOtherHost", "https://kevomusic.example/*",
                             "https://kevomusic.example.evil/x", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kevo::embedded
