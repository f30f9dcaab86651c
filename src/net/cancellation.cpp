#include "net/cancellation.h"

namespace kevo::net {

Cancellation::Subscription& Cancellation::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    owner_ = std::exchange(other.owner_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void Cancellation::Subscription::reset() {
  if (owner_ == nullptr) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->wakers_.erase(id_);
  owner_ = nullptr;
}

void Cancellation::cancel() {
  // The lock is held while the wake-ups run, so that none of them outlives
  // the subscription that a waiting thread is just dropping.
  std::lock_guard lock(mutex_);
  if (cancelled_.exchange(true)) return;
  for (auto& [id, wake] : wakers_) wake();
}

Cancellation::Subscription Cancellation::on_cancel(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (cancelled_.load()) {
    wake();
    return Subscription(this, -1);
  }
  const int id = next_id_++;
  wakers_.emplace(id, std::move(wake));
  return Subscription(this, id);
}

}  // namespace kevo::net
