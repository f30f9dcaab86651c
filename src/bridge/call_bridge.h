#pragma once

#include <string_view>

namespace kevo::host {
class Window;
}

namespace kevo::bridge {

// Asks the page in `window` to run a bridge method. Any thread; returns at
// once, never waits for the page and reads nothing back. Failures are
// dropped: the channel is one-way.
void call_bridge(host::Window& window, std::string_view method);

}  // namespace kevo::bridge
