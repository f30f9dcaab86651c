/*
 * Feeds made-up time points to the limiter, so the waits it returns are exact and no test sleeps.
 * A change gets the delay before its send, or nullopt when one is already waiting.
 */
#include "player/change_coalescer.h"

#include <gtest/gtest.h>

namespace kevo::player {
namespace {

using namespace std::chrono_literals;
using Clock = ChangeCoalescer::Clock;

TEST(ChangeCoalescer, TheFirstChangeGoesAtOnceAndLaterOnesWaitForTheInterval) {
  ChangeCoalescer coalescer(100ms);
  const Clock::time_point t0{};
  EXPECT_EQ(coalescer.note_change(t0), 0ms);
  EXPECT_EQ(coalescer.note_change(t0 + 1ms), std::nullopt) << "joins the waiting send";
  coalescer.sent(t0 + 2ms, true);
  // The send at 2 ms opens an interval up to 102 ms, leaving 102 - 30 = 72 ms.
  EXPECT_EQ(coalescer.note_change(t0 + 30ms), 72ms);
  EXPECT_EQ(coalescer.note_change(t0 + 50ms), std::nullopt);
  coalescer.sent(t0 + 102ms, true);
  EXPECT_EQ(coalescer.note_change(t0 + 500ms), 0ms) << "after a quiet spell, at once again";
}

TEST(ChangeCoalescer, ASendWithNothingInItStartsNoInterval) {
  ChangeCoalescer coalescer(100ms);
  const Clock::time_point t0{};
  (void)coalescer.note_change(t0);
  coalescer.sent(t0, false);
  EXPECT_EQ(coalescer.note_change(t0 + 10ms), 0ms);
}

}  // namespace
}  // namespace kevo::player
