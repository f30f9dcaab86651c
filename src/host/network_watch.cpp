/*
 * Turns the network monitor's change signal into a call to the hook on each step from unavailable
 * to available. The starting state is read before the signal is connected, so a network already up
 * causes no call.
 */
#include "host/network_watch.h"

#include <gio/gio.h>

#include <utility>

namespace kevo::host {

NetworkWatch::NetworkWatch(std::function<void()> on_available)
    : on_available_(std::move(on_available)) {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  available_ = g_network_monitor_get_network_available(monitor) != FALSE;
  connection_ = SignalConnection(
      monitor,
      g_signal_connect(monitor, "network-changed", G_CALLBACK(&NetworkWatch::changed), this));
}

void NetworkWatch::changed(void*, int available, void* data) noexcept {
  auto* self = static_cast<NetworkWatch*>(data);
  // The new state is stored before the hook runs; a repeated true stops here.
  const bool was_available = std::exchange(self->available_, available != FALSE);
  if (!self->available_ || was_available) return;
  try {
    if (self->on_available_) self->on_available_();
  } catch (...) {
  }
}

}  // namespace kevo::host
