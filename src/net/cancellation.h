#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace kevo::net {

// A flag that a running transfer watches, set from another thread (the exit
// steps, the update progress window's Cancel). Whoever waits on something
// other than the flag (a transfer polling its sockets) subscribes a wake-up,
// so a cancel takes effect at once instead of at the next time-out.
class Cancellation {
 public:
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    // Once this returns, the wake-up is not running and never runs again.
    ~Subscription() { reset(); }
    void reset();

   private:
    friend class Cancellation;
    Subscription(Cancellation* owner, int id) : owner_(owner), id_(id) {}
    Cancellation* owner_ = nullptr;
    int id_ = 0;
  };

  Cancellation() = default;
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // Any thread, any number of times.
  void cancel();
  [[nodiscard]] bool cancelled() const noexcept { return cancelled_.load(); }

  // `wake` runs on the cancelling thread, once, while the subscription
  // lives; at once when the flag is already set.
  [[nodiscard]] Subscription on_cancel(std::function<void()> wake);

  // This one is cancelled too when `parent` is, while the subscription lives.
  [[nodiscard]] Subscription follow(Cancellation& parent) {
    return parent.on_cancel([this] { cancel(); });
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::map<int, std::function<void()>> wakers_;
  int next_id_ = 0;
};

}  // namespace kevo::net
