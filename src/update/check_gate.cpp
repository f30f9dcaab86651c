/*
 * Shares one running check between callers through a future kept under the mutex, while the check
 * itself runs unlocked.
 */
#include "update/check_gate.h"

namespace kevo::update {

std::optional<Result<CheckOutcome>> CheckGate::run(
    WhenBusy when_busy, const std::function<Result<CheckOutcome>()>& check) {
  std::unique_lock lock(mutex_);
  if (running_) {
    if (when_busy == WhenBusy::Skip) return std::nullopt;
    // Copied before unlocking, because the running caller clears the member when its check ends.
    auto running = *running_;
    lock.unlock();
    return running.get();
  }
  std::promise<Result<CheckOutcome>> outcome;
  running_ = outcome.get_future().share();
  lock.unlock();

  std::optional<Result<CheckOutcome>> result;
  try {
    result = check();
    outcome.set_value(*result);
  } catch (...) {
    outcome.set_exception(std::current_exception());
    lock.lock();
    running_.reset();
    throw;
  }
  lock.lock();
  running_.reset();
  return result;
}

}  // namespace kevo::update
