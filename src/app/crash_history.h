#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace kevo::app {

enum class CrashResponse {
  Reload,                     // load the ended views again at their last address
  ReloadWithoutAcceleration,  // the same, with hardware acceleration switched off first
  GiveUp,                     // a crash loop: show the "stopped responding" page instead
};

// Ends of the web process and the loads before them, deciding what the
// shell does after each end. Times come from the caller.
class CrashHistory {
 public:
  using Clock = std::chrono::steady_clock;

  void load_started(Clock::time_point now);
  // One end of the web process (views sharing it count once).
  [[nodiscard]] CrashResponse process_ended(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
  std::optional<Clock::time_point> last_load_;
  unsigned ends_soon_after_load_ = 0;
  bool acceleration_off_ = false;
};

}  // namespace kevo::app
