/*
 * Spaces signals by at least the interval: one pending send covers later changes until sent()
 * clears it, and its delay is rounded up, never short.
 */
#include "player/change_coalescer.h"

namespace kevo::player {

std::optional<std::chrono::milliseconds> ChangeCoalescer::note_change(Clock::time_point now) {
  if (waiting_) return std::nullopt;
  waiting_ = true;
  if (!last_sent_ || now >= *last_sent_ + interval_) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(*last_sent_ + interval_ - now);
}

void ChangeCoalescer::sent(Clock::time_point now, bool sent) {
  waiting_ = false;
  if (sent) last_sent_ = now;
}

}  // namespace kevo::player
