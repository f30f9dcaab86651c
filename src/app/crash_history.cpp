#include "app/crash_history.h"

namespace kevo::app {
namespace {

using namespace std::chrono_literals;
// More than this many ends within the window is a crash loop.
constexpr std::size_t kEndsBeforeGivingUp = 3;
constexpr auto kLoopWindow = 60s;
// An end this soon after a load points at the page's rendering (a broken GPU
// stack ends the process while it sets up the first frames).
constexpr auto kSoonAfterLoad = 30s;
constexpr unsigned kEarlyEndsBeforeSoftware = 2;

}  // namespace

void CrashHistory::load_started(Clock::time_point now) {
  last_load_ = now;
}

CrashResponse CrashHistory::process_ended(Clock::time_point now) {
  ends_.push_back(now);
  while (!ends_.empty() && now - ends_.front() > kLoopWindow) ends_.pop_front();
  if (ends_.size() > kEndsBeforeGivingUp) return CrashResponse::GiveUp;
  if (last_load_ && now - *last_load_ <= kSoonAfterLoad) ++ends_soon_after_load_;
  if (ends_soon_after_load_ >= kEarlyEndsBeforeSoftware && !acceleration_off_) {
    acceleration_off_ = true;
    return CrashResponse::ReloadWithoutAcceleration;
  }
  return CrashResponse::Reload;
}

}  // namespace kevo::app
