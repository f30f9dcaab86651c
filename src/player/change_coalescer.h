#pragma once

#include <chrono>
#include <optional>

namespace kevo::player {

// Gathers changes into one signal at most every `interval`: the first
// change after a quiet spell goes out at once, later ones wait for the
// interval since the last signal, and changes during a wait join it.
class ChangeCoalescer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChangeCoalescer(std::chrono::milliseconds interval) : interval_(interval) {}

  // A change at `now`: how long to wait before sending, or nothing when a
  // send is already waiting and will carry it.
  [[nodiscard]] std::optional<std::chrono::milliseconds> note_change(Clock::time_point now) {
    if (waiting_) return std::nullopt;
    waiting_ = true;
    if (!last_sent_ || now >= *last_sent_ + interval_) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(*last_sent_ + interval_ - now);
  }
  // The waiting send ran at `now`; `sent` says whether a signal went out
  // (changes that undid themselves send nothing and start no interval).
  void sent(Clock::time_point now, bool sent) {
    waiting_ = false;
    if (sent) last_sent_ = now;
  }

 private:
  std::chrono::milliseconds interval_;
  bool waiting_ = false;
  std::optional<Clock::time_point> last_sent_;
};

}  // namespace kevo::player
