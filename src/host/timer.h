#pragma once

#include <chrono>
#include <functional>

namespace kevo::host {

// One pending call on the event loop after a delay; main thread only.
// Starting it again replaces the pending call, and it is cancelled when it
// goes away, so the call never outlives the state it points to.
class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start(std::chrono::milliseconds delay, std::function<void()> work);
  void cancel();
  [[nodiscard]] bool pending() const { return source_ != 0; }

 private:
  static int fire(void* data) noexcept;
  unsigned source_ = 0;
  std::function<void()> work_;
};

}  // namespace kevo::host
