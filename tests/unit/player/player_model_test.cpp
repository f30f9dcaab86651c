/*
 * Gives PlayerModel page reports together with hand-picked clock values and checks what it derives
 * from them. update() takes a report and the time it arrived, and returns a position when playback
 * jumped; track id, status, position and capabilities are then read from the model. The command
 * functions turn a desktop request into a PageCall, which is a page handler, a bridge method or
 * nothing. properties_of takes a snapshot of the model, and changed_properties names the
 * differences between two snapshots. Since time is passed in, the extrapolated positions are
 * exact.
 */
#include "player/player_model.h"

#include <gtest/gtest.h>

#include <ostream>

#include "player/player_commands.h"
#include "player/player_properties.h"

namespace kevo::player {
namespace {

// Clock values, offsets and model positions are whole microseconds, while page reports and handler
// calls carry seconds as doubles.
constexpr std::int64_t kSecond = 1'000'000;

// A playing page with a known track and four handlers: play, pause, seekto and nexttrack. Later
// tests depend on the ones left out, such as previoustrack, stop and the step seeks, so adding one
// here changes their results.
PageState playing_at(double position, double rate = 1, double duration = 100) {
  PageState state;
  state.metadata = TrackInfo{"T", "A", "B", {}};
  state.playback = SessionPlayback::Playing;
  state.position = PositionState{duration, position, rate};
  state.actions = (1U << static_cast<unsigned>(Action::Play)) |
                  (1U << static_cast<unsigned>(Action::Pause)) |
                  (1U << static_cast<unsigned>(Action::SeekTo)) |
                  (1U << static_cast<unsigned>(Action::NextTrack));
  return state;
}

TEST(TrackIdPrefix, IsAnObjectPathOfTheIdentifier) {
  EXPECT_EQ(track_id_prefix("app.kevomusic.desktop"), "/app/kevomusic/desktop/track");
  // An element of an object path may hold only letters, digits and underscores and may not be
  // empty, so the hyphen becomes an underscore and the double dot gives a single slash.
  EXPECT_EQ(track_id_prefix("app.kevo-music..x"), "/app/kevo_music/x/track");
}

TEST(PlayerModel, PositionIsExtrapolatedWhilePlayingAtThePagesRate) {
  PlayerModel player("/p");
  (void)player.update(playing_at(10, 2), 0);
  EXPECT_EQ(player.position(0), 10 * kSecond);
  // 10 s reported plus 3 s of clock time at rate 2 gives 16 s. At 100 s the same sum would be 210
  // s, which is held at the duration of 100 s.
  EXPECT_EQ(player.position(3 * kSecond), 16 * kSecond);
  // Never past the end.
  EXPECT_EQ(player.position(100 * kSecond), 100 * kSecond);

  PageState paused = playing_at(10);
  paused.playback = SessionPlayback::Paused;
  (void)player.update(paused, 5 * kSecond);
  // The clock is 45 s past the paused report, yet the position stays at the reported 10 s.
  EXPECT_EQ(player.position(50 * kSecond), 10 * kSecond) << "a paused player stands still";
}

TEST(PlayerModel, EachTrackGetsANewIdAndANewDocumentForgetsIt) {
  PlayerModel player("/p");
  EXPECT_EQ(player.track_id(), "");
  (void)player.update(playing_at(0), 0);
  const std::string first = player.track_id();
  // Ids are the prefix and a counter that starts at 1, so "/p/0" is never a track of this model.
  EXPECT_EQ(first, "/p/1");
  (void)player.update(playing_at(5), kSecond);
  EXPECT_EQ(player.track_id(), first) << "a position report is the same track";
  PageState next = playing_at(0);
  next.metadata->title = "U";
  (void)player.update(next, 2 * kSecond);
  EXPECT_EQ(player.track_id(), "/p/2");
  next.generation = 1;  // the same texts in a new metadata object
  (void)player.update(next, 3 * kSecond);
  EXPECT_EQ(player.track_id(), "/p/3");
  // The last report was playing with a track, so both results below come from the reset and not
  // from the page.
  player.reset();
  EXPECT_EQ(player.track_id(), "");
  EXPECT_EQ(player.status(), PlaybackStatus::Stopped);
}

TEST(PlayerModel, APositionJumpOrASeekIsAnnounced) {
  PlayerModel player("/p");
  // The first report has no earlier position to compare with, so it announces nothing.
  EXPECT_FALSE(player.update(playing_at(10), 0));
  EXPECT_FALSE(player.update(playing_at(12), 2 * kSecond)) << "where extrapolation said";
  // From 12 s at clock 2 s the model expects 13 s at clock 3 s; 40 s is far from that. The
  // announced value is the new position in microseconds.
  auto jumped = player.update(playing_at(40), 3 * kSecond);
  ASSERT_TRUE(jumped);
  EXPECT_EQ(*jumped, 40 * kSecond);
  PageState seek = playing_at(41);
  seek.seeks = 1;  // a seek to about where it was still counts
  // 41 s is exactly where extrapolation puts the player one second after 40 s, so the changed
  // seeks counter alone causes this announcement.
  EXPECT_TRUE(player.update(seek, 4 * kSecond));
  PageState other = playing_at(0);
  other.metadata->title = "U";
  // Here the position falls from 42 s to 0 and the seeks counter changes too, but the new track
  // takes precedence over both signs of a seek.
  EXPECT_FALSE(player.update(other, 5 * kSecond)) << "a new track is no seek";
}

struct StatusCase {
  const char* name;
  SessionPlayback session;
  std::optional<MediaElementState> media;
  PlaybackStatus expected;
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class PlayerStatus : public ::testing::TestWithParam<StatusCase> {};

// The session state wins whenever the page sets one. With SessionPlayback::None the media element
// decides, and with neither the player is stopped.
TEST_P(PlayerStatus, FollowsTheSessionThenTheElement) {
  PageState state;
  state.playback = GetParam().session;
  state.media = GetParam().media;
  PlayerModel player("/p");
  (void)player.update(state, 0);
  EXPECT_EQ(player.status(), GetParam().expected);
}

// The first two values of MediaElementState are paused and ended. An element that has ended is
// also paused in "element_ended", so ended has to be checked first to give Stopped.
INSTANTIATE_TEST_SUITE_P(
    States, PlayerStatus,
    ::testing::Values(
        StatusCase{"session_playing", SessionPlayback::Playing, std::nullopt,
                   PlaybackStatus::Playing},
        StatusCase{"session_paused_over_playing_element", SessionPlayback::Paused,
                   MediaElementState{false, false, 1, 10, 1}, PlaybackStatus::Paused},
        StatusCase{"element_playing", SessionPlayback::None,
                   MediaElementState{false, false, 1, 10, 1}, PlaybackStatus::Playing},
        StatusCase{"element_paused", SessionPlayback::None,
                   MediaElementState{true, false, 1, 10, 1}, PlaybackStatus::Paused},
        StatusCase{"element_ended", SessionPlayback::None, MediaElementState{true, true, 10, 10, 1},
                   PlaybackStatus::Stopped},
        StatusCase{"nothing", SessionPlayback::None, std::nullopt, PlaybackStatus::Stopped}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerCommands, HandlersAreCalledWhenThePageRegisteredThem) {
  PlayerModel player("/p");
  (void)player.update(playing_at(10), 0);
  // PlayPause is resolved by the current status: the page is playing, so the pause handler is
  // chosen.
  EXPECT_EQ(call_for(Method::PlayPause, player), PageCall(HandlerCall{Action::Pause, {}, {}}));
  EXPECT_EQ(call_for(Method::Play, player), PageCall(HandlerCall{Action::Play, {}, {}}));
  EXPECT_EQ(call_for(Method::Next, player), PageCall(HandlerCall{Action::NextTrack, {}, {}}));
  EXPECT_EQ(call_for(Method::Previous, player), PageCall(NoCall{}))
      << "no previoustrack handler: nothing, and CanGoPrevious says so";
  EXPECT_FALSE(player.capabilities().previous);
  // The page registered no stop handler, so Stop falls back to its pause handler.
  EXPECT_EQ(call_for(Method::Stop, player), PageCall(HandlerCall{Action::Pause, {}, {}}));
}

// No handler is set and the session is None, so the commands go to the bridge and the status comes
// from the playing element. The bridge has only a toggle, so Play and Pause compare the status
// first; sending togglePlay for Play here would pause the page.
TEST(PlayerCommands, APageWithoutHandlersGoesThroughTheBridge) {
  PageState state;
  state.media = MediaElementState{false, false, 1, 10, 1};
  PlayerModel player("/p");
  (void)player.update(state, 0);
  EXPECT_TRUE(player.capabilities().through_bridge);
  EXPECT_FALSE(player.capabilities().seek);
  EXPECT_EQ(call_for(Method::PlayPause, player), PageCall(BridgeCall{"togglePlay"}));
  EXPECT_EQ(call_for(Method::Play, player), PageCall(NoCall{})) << "already playing";
  EXPECT_EQ(call_for(Method::Pause, player), PageCall(BridgeCall{"togglePlay"}));
  // state.bridge is left unset, and the call is made all the same: the mask of defined methods
  // affects the capabilities, not the choice made by call_for.
  EXPECT_EQ(call_for(Method::Next, player), PageCall(BridgeCall{"next"}));
  EXPECT_EQ(call_for(Method::Previous, player), PageCall(BridgeCall{"prev"}));
  // The bridge offers no way to seek, which is also why the seek capability is false above.
  EXPECT_EQ(seek_call(kSecond, player, 0), PageCall(NoCall{}));
}

// Builds a mask in the layout of PageState::bridge, with one bit at the position of each
// enumerator's value.
std::uint32_t bridge_bits(std::initializer_list<BridgeMethod> methods) {
  std::uint32_t bits = 0;
  for (BridgeMethod method : methods) bits |= 1U << static_cast<unsigned>(method);
  return bits;
}

// actions and bridge are the two masks put into the report; the test compares the whole
// Capabilities value, so a flag that is wrongly on fails as well.
struct CapabilityCase {
  const char* name;
  std::uint32_t actions;
  std::uint32_t bridge;
  Capabilities expected;
  friend void PrintTo(const CapabilityCase& c, std::ostream* os) { *os << c.name; }
};

class PlayerCapabilities : public ::testing::TestWithParam<CapabilityCase> {};

// The buttons a desktop shows are the ones the page can answer.
TEST_P(PlayerCapabilities, FollowTheHandlersElseTheBridgeMethodsThePageDefines) {
  PageState state;
  state.media = MediaElementState{false, false, 1, 10, 1};
  state.actions = GetParam().actions;
  state.bridge = GetParam().bridge;
  PlayerModel player("/p");
  (void)player.update(state, 0);
  EXPECT_EQ(player.capabilities(), GetParam().expected);
}

// A single registered handler is enough to leave the bridge out. With this mask and a full bridge,
// next is available through its handler, but play, pause and previous stay off. With no handler at
// all, through_bridge is true even if the page defines no bridge method.
constexpr std::uint32_t kNextHandler = 1U << static_cast<unsigned>(Action::NextTrack);
// {play, pause, seek, next, previous, through_bridge}
INSTANTIATE_TEST_SUITE_P(
    Pages, PlayerCapabilities,
    ::testing::Values(
        CapabilityCase{
            "bridge_present",
            0,
            bridge_bits({BridgeMethod::TogglePlay, BridgeMethod::Next, BridgeMethod::Prev}),
            {true, true, false, true, true, true}},
        CapabilityCase{"bridge_toggle_only",
                       0,
                       bridge_bits({BridgeMethod::TogglePlay}),
                       {true, true, false, false, false, true}},
        CapabilityCase{"bridge_next_only",
                       0,
                       bridge_bits({BridgeMethod::Next}),
                       {false, false, false, true, false, true}},
        CapabilityCase{"bridge_prev_only",
                       0,
                       bridge_bits({BridgeMethod::Prev}),
                       {false, false, false, false, true, true}},
        CapabilityCase{"bridge_absent", 0, 0, {false, false, false, false, false, true}},
        CapabilityCase{
            "handlers_over_a_full_bridge",
            kNextHandler,
            bridge_bits({BridgeMethod::TogglePlay, BridgeMethod::Next, BridgeMethod::Prev}),
            {false, false, false, true, false, false}},
        CapabilityCase{"handlers_without_a_bridge",
                       kNextHandler,
                       0,
                       {false, false, false, true, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerProperties, ABridgeThatAppearsLaterIsAnnounced) {
  PageState state;
  state.media = MediaElementState{false, false, 1, 10, 1};
  PlayerModel player("/p");
  (void)player.update(state, 0);
  // The snapshot is taken before the second update, because the comparison needs the values from
  // when the page had no bridge. CanSeek is missing from the expected names since a bridge never
  // enables it.
  const PlayerProperties bare = properties_of(player, "");
  state.bridge = bridge_bits({BridgeMethod::TogglePlay, BridgeMethod::Next, BridgeMethod::Prev});
  (void)player.update(state, kSecond);
  EXPECT_EQ(changed_properties(bare, properties_of(player, "")),
            (std::vector<std::string_view>{"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause"}));
}

// offset is in microseconds as the desktop sends it, while the expected seekTo time is in seconds.
struct SeekCase {
  const char* name;
  std::int64_t offset;
  PageCall expected;
  friend void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }
};

class Seek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(Seek, IsRelativeToTheExtrapolatedPosition) {
  PlayerModel player("/p");
  (void)player.update(playing_at(8.5), 0);
  // Half a second later the page is at 9 s.
  EXPECT_EQ(seek_call(GetParam().offset, player, kSecond / 2), GetParam().expected);
}

// From 9 s, +5 s gives 14 and -2 s gives 7. -60 s would give -51 and is held at 0, while +200 s
// gives 209, past the 100 s duration, and skips to the next track.
INSTANTIATE_TEST_SUITE_P(
    Offsets, Seek,
    ::testing::Values(
        SeekCase{"forward", 5 * kSecond, HandlerCall{Action::SeekTo, 14.0, {}}},
        SeekCase{"backward", -2 * kSecond, HandlerCall{Action::SeekTo, 7.0, {}}},
        SeekCase{"before_the_start", -60 * kSecond, HandlerCall{Action::SeekTo, 0.0, {}}},
        SeekCase{"past_the_end", 200 * kSecond, HandlerCall{Action::NextTrack, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign of the offset picks the step handler, and the distance travels in the last member of
// HandlerCall, not in the absolute time before it. Only seekforward is registered, so a backward
// step has nowhere to go.
TEST(PlayerCommands, WithoutSeekToTheStepHandlersTakeTheOffset) {
  PageState state = playing_at(10);
  state.actions = (1U << static_cast<unsigned>(Action::SeekForward));
  PlayerModel player("/p");
  (void)player.update(state, 0);
  EXPECT_EQ(seek_call(5 * kSecond, player, 0), PageCall(HandlerCall{Action::SeekForward, {}, 5.0}));
  EXPECT_EQ(seek_call(-5 * kSecond, player, 0), PageCall(NoCall{})) << "no seekbackward handler";
}

TEST(PlayerCommands, SetPositionOnlyForTheCurrentTrackAndWithinIt) {
  PlayerModel player("/p");
  (void)player.update(playing_at(0), 0);
  const std::string track = player.track_id();
  // This request is absolute and names its track, so a late one for an earlier track is ignored.
  // Times outside 0 to 100 s are ignored too, where the relative seek would hold them at the start
  // or go on to the next track.
  EXPECT_EQ(set_position_call(track, 20 * kSecond, player),
            PageCall(HandlerCall{Action::SeekTo, 20.0, {}}));
  EXPECT_EQ(set_position_call("/p/0", 20 * kSecond, player), PageCall(NoCall{})) << "stale id";
  EXPECT_EQ(set_position_call(track, -1, player), PageCall(NoCall{}));
  EXPECT_EQ(set_position_call(track, 101 * kSecond, player), PageCall(NoCall{}));
}

// The && guard makes the script do nothing on a page where the function is not defined. The time
// is written with six decimals, and a call without a time leaves the seekTime key out.
TEST(PlayerCommands, TheHandlerScriptCarriesOnlyOurNamesAndNumbers) {
  EXPECT_EQ(handler_script(HandlerCall{Action::SeekTo, 12.5, {}}),
            "window.__kevoMediaSessionAction && "
            "window.__kevoMediaSessionAction({action:\"seekto\",seekTime:12.500000})");
  EXPECT_EQ(handler_script(HandlerCall{Action::NextTrack, {}, {}}),
            "window.__kevoMediaSessionAction && "
            "window.__kevoMediaSessionAction({action:\"nexttrack\"})");
}

TEST(PlayerProperties, OnlyWhatChangedIsNamed) {
  PlayerModel player("/p");
  const PlayerProperties empty = properties_of(player, "");
  EXPECT_TRUE(empty.metadata.track_id.empty());
  EXPECT_EQ(changed_properties(empty, empty), std::vector<std::string_view>{});
  // Without an earlier snapshot all ten names are returned, so adding a property that signals
  // changes this count.
  EXPECT_EQ(changed_properties(std::nullopt, empty).size(), 10u) << "everything, the first time";

  (void)player.update(playing_at(1), 0);
  const PlayerProperties first = properties_of(player, "");
  // CanGoPrevious is missing because playing_at registers no previoustrack handler, so it stays
  // false in both snapshots.
  EXPECT_EQ(changed_properties(empty, first),
            (std::vector<std::string_view>{"PlaybackStatus", "Metadata", "CanGoNext", "CanPlay",
                                           "CanPause", "CanSeek"}))
      << "a page that has not reported can do nothing yet";
  // Only the position moved: Position never signals.
  (void)player.update(playing_at(30), 29 * kSecond);
  EXPECT_EQ(changed_properties(first, properties_of(player, "")), std::vector<std::string_view>{});
  // The second argument of properties_of is the artwork address, which is part of the metadata, so
  // a new address alone announces Metadata.
  EXPECT_EQ(changed_properties(first, properties_of(player, "file:///a.png")),
            std::vector<std::string_view>{"Metadata"});
}

}  // namespace
}  // namespace kevo::player
