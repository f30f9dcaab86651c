/*
 * Feeds JSON texts to parse_page_state and checks how much of each survives. A message that is too
 * long, broken or not an object gives an error; inside a valid object a bad field is dropped or
 * set to its default while its neighbours are kept. Tests of the size bounds pass their own small
 * StateLimits, so short texts are enough to reach them. The parameterized suites hold one table of
 * rejected messages and one of position numbers.
 */
#include "player/page_state.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace kevo::player {
namespace {

TEST(PageState, ReadsAFullReport) {
  auto state = parse_page_state(R"({"generation":3,"seeks":2,"playbackState":"playing",
    "metadata":{"title":"T","artist":"A","album":"B","artwork":[{"src":"https://x/a.png","type":"image/png"}]},
    "actions":["play","pause","seekto","nexttrack","previoustrack","stop","seekforward","seekbackward"],
    "bridge":["togglePlay","next","prev"],
    "position":{"duration":200,"position":12.5,"rate":1.5},
    "media":{"paused":false,"ended":false,"currentTime":3,"duration":100,"rate":1}})");
  // The ASSERT ends the test before anything below dereferences a failed result.
  ASSERT_TRUE(state) << state.error().text;
  EXPECT_EQ(state->generation, 3u);
  EXPECT_EQ(state->seeks, 2u);
  EXPECT_EQ(state->playback, SessionPlayback::Playing);
  ASSERT_TRUE(state->metadata);
  EXPECT_EQ(state->metadata->title, "T");
  EXPECT_EQ(state->metadata->artwork.size(), 1u);
  // The report lists a name for each action, so an action newly counted in kActionCount fails here
  // until it is added to the text above.
  for (std::size_t i = 0; i < kActionCount; ++i) EXPECT_TRUE(state->has(static_cast<Action>(i)));
  for (std::size_t i = 0; i < kBridgeMethodCount; ++i) {
    EXPECT_TRUE(state->defines(static_cast<BridgeMethod>(i)));
  }
  ASSERT_TRUE(state->position);
  // The position block says 12.5 and the media block says 3, so reading one in place of the other
  // would show.
  EXPECT_DOUBLE_EQ(state->position->position, 12.5);
  EXPECT_DOUBLE_EQ(state->position->rate, 1.5);
  ASSERT_TRUE(state->media);
  EXPECT_FALSE(state->media->paused);
}

// GoogleTest finds PrintTo by argument-dependent lookup and prints the case name; without it a
// failing parameter would be shown as raw bytes.
struct Rejected {
  const char* name;
  std::string text;
  friend void PrintTo(const Rejected& c, std::ostream* os) { *os << c.name; }
};

class PageStateRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(PageStateRejects, AMessageThatIsNotAnObject) {
  EXPECT_FALSE(parse_page_state(GetParam().text)) << GetParam().name;
}

// "null" and "[1,2]" are valid JSON, so these cases fail for not being an object, while "broken"
// and "empty" already fail to parse. The generated test names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Messages, PageStateRejects,
                         ::testing::Values(Rejected{"broken", "{\"metadata\": "},
                                           Rejected{"array", "[1,2]"}, Rejected{"string", "\"x\""},
                                           Rejected{"empty", ""}, Rejected{"null", "null"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageState, AnOversizedMessageFailsWhole) {
  StateLimits limits;
  limits.message_bytes = 100;
  // This is well-formed JSON of 22 + 200 + 3 = 225 bytes, so the limit of 100 is the one reason
  // left for it to fail.
  const std::string text = R"({"metadata":{"title":")" + std::string(200, 'x') + R"("}})";
  EXPECT_FALSE(parse_page_state(text, limits));
}

TEST(PageState, WrongTypesDropTheFieldAndKeepTheRest) {
  auto state =
      parse_page_state(R"({"generation":-1,"playbackState":{"x":1},"actions":"play","bridge":"next",
    "metadata":{"title":42,"artist":["a"],"album":null,"artwork":"nope"},
    "position":{"position":"NaN"},"media":{"paused":"no","currentTime":-5,"duration":"long"}})");
  ASSERT_TRUE(state);
  // -1 has the right JSON type but is out of range for an unsigned counter; it becomes 0 and does
  // not wrap to a huge value.
  EXPECT_EQ(state->generation, 0u);
  EXPECT_EQ(state->playback, SessionPlayback::None);
  EXPECT_EQ(state->actions, 0u);
  EXPECT_EQ(state->bridge, 0u);
  // The metadata object itself is present, so it is kept even though each field in it was
  // unusable.
  ASSERT_TRUE(state->metadata);
  EXPECT_EQ(state->metadata->title, "");
  EXPECT_EQ(state->metadata->artist, "");
  EXPECT_TRUE(state->metadata->artwork.empty());
  EXPECT_FALSE(state->position) << "a position that is no number is no position state";
  ASSERT_TRUE(state->media);
  // "no" is a text and not a boolean, so paused falls back to true. The negative currentTime and
  // the textual duration below both become 0.
  EXPECT_TRUE(state->media->paused);
  EXPECT_EQ(state->media->current_time, 0);
  EXPECT_EQ(state->media->duration, 0);
}

TEST(PageState, TextsAreCutAtACharacterBoundary) {
  StateLimits limits;
  limits.text_bytes = 5;
  // "é" is two bytes: five bytes hold two of them and half of a third.
  auto state = parse_page_state(R"({"metadata":{"title":"ééé","artist":"abcdefgh"}})", limits);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->metadata->title, "éé");
  // The bound counts bytes: plain ASCII fills all five, while the title above stops at four
  // because a fifth byte would split a character.
  EXPECT_EQ(state->metadata->artist, "abcde");
}

TEST(PageState, ArtworkIsBoundedInCountAndAddressLength) {
  StateLimits limits;
  limits.artwork_entries = 2;
  limits.url_bytes = 30;
  // 10 + 40 = 50 bytes, over the bound of 30 set above.
  const std::string long_url = "https://x/" + std::string(40, 'a');
  auto state =
      parse_page_state(R"({"metadata":{"artwork":[{"src":")" + long_url +
                           R"("},{"src":""},{"src":7},{"src":"https://x/1"},)"
                           R"({"src":"data:image/png;base64,AAAA"},{"src":"https://x/3"}]}})",
                       limits);
  ASSERT_TRUE(state);
  const auto& art = state->metadata->artwork;
  ASSERT_EQ(art.size(), 2u) << "cut addresses, empty ones and non-texts are dropped";
  EXPECT_EQ(art[0].src, "https://x/1");
  EXPECT_EQ(art[1].src, "data:image/png;base64,AAAA") << "data addresses have a bound of their own";
}

// The position member is a raw JSON fragment that the test splices into a message. When kept is
// false the whole position state is expected to be missing, and duration and rate are not
// compared.
struct NumberCase {
  const char* name;
  const char* position;
  bool kept;
  double duration;
  double rate;
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class PositionNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PositionNumbers, OnlyFiniteValuesInRangeCount) {
  const auto& c = GetParam();
  auto state = parse_page_state(std::string(R"({"position":)") + c.position + "}");
  ASSERT_TRUE(state);
  ASSERT_EQ(state->position.has_value(), c.kept);
  if (!c.kept) return;
  EXPECT_DOUBLE_EQ(state->position->duration, c.duration);
  EXPECT_DOUBLE_EQ(state->position->rate, c.rate);
}

// A bad position drops the whole state, since nothing useful is left without it. A bad duration
// becomes 0, meaning no known length, and a bad rate becomes 1, so 1e9 and -1 both end up as
// normal speed.
INSTANTIATE_TEST_SUITE_P(
    Values, PositionNumbers,
    ::testing::Values(
        NumberCase{"plain", R"({"duration":10,"position":2,"rate":2})", true, 10, 2},
        NumberCase{"negative_position", R"({"duration":10,"position":-1})", false, 0, 1},
        NumberCase{"huge_position", R"({"duration":10,"position":1e12})", false, 0, 1},
        // A live stream's Infinity arrives as null from JSON: no length.
        NumberCase{"unknown_duration", R"({"duration":null,"position":3})", true, 0, 1},
        NumberCase{"huge_duration", R"({"duration":1e300,"position":3})", true, 0, 1},
        NumberCase{"huge_rate", R"({"duration":10,"position":3,"rate":1e9})", true, 10, 1},
        NumberCase{"backwards_rate", R"({"duration":10,"position":3,"rate":-1})", true, 10, 1},
        NumberCase{"past_the_end", R"({"duration":10,"position":30})", true, 10, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageState, APositionPastTheEndIsHeldAtTheEnd) {
  auto state = parse_page_state(R"({"position":{"duration":10,"position":30}})");
  ASSERT_TRUE(state && state->position);
  // Position 30 with duration 10 is held at 10, unlike a negative position, which drops the state.
  EXPECT_DOUBLE_EQ(state->position->position, 10);
}

TEST(PageState, UnknownActionsAndBridgeMethodsAreIgnored) {
  auto state = parse_page_state(R"({"actions":["play","bogus",3,"skipad","nexttrack"],
    "bridge":["next",7,"TogglePlay","constructor","prev"]})");
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->has(Action::Play));
  EXPECT_TRUE(state->has(Action::NextTrack));
  EXPECT_FALSE(state->has(Action::Pause));
  // Names are matched with their case, so "TogglePlay" is not "togglePlay". Comparing the whole
  // mask also catches a stray bit that the unknown names or the number might have set.
  EXPECT_EQ(state->bridge, (1U << static_cast<unsigned>(BridgeMethod::Next)) |
                               (1U << static_cast<unsigned>(BridgeMethod::Prev)));
}

}  // namespace
}  // namespace kevo::player
