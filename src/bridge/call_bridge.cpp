/*
 * Wraps a bridge method in its guarded script and hands that to the window to evaluate.
 */
#include "bridge/call_bridge.h"

#include "bridge/bridge_script.h"
#include "host/window.h"

namespace kevo::bridge {

void call_bridge(host::Window& window, std::string_view method) {
  (void)window.evaluate(bridge_script(method));
}

}  // namespace kevo::bridge
