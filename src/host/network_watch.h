#pragma once

#include <functional>

#include "host/signal_connection.h"

namespace kevo::host {

// Follows the system's network monitor and calls `on_available`, on the main
// thread, each time it reports the network available after it was not.
class NetworkWatch {
 public:
  explicit NetworkWatch(std::function<void()> on_available);
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  static void changed(void* monitor, int available, void* data) noexcept;
  std::function<void()> on_available_;
  bool available_ = true;
  SignalConnection connection_;
};

}  // namespace kevo::host
