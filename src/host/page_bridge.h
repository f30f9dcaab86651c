#pragma once

#include <string>
#include <string_view>

namespace kevo::host {

class Window;

namespace bridge {

// The bridge methods the page defines on window.__kevoDesktopBridge.
inline constexpr std::string_view kTogglePlay = "togglePlay";
inline constexpr std::string_view kNext = "next";
inline constexpr std::string_view kPrev = "prev";

// The guarded one-line call of `method`: a no-op when the page has no bridge
// object. `method` is one of the fixed names above, never outside input.
[[nodiscard]] inline std::string bridge_script(std::string_view method) {
  std::string script = "window.__kevoDesktopBridge && window.__kevoDesktopBridge.";
  script += method;
  script += "()";
  return script;
}

// Asks the page in `window` to run a bridge method. Any thread; returns at
// once, never waits for the page and reads nothing back. Failures are
// dropped: the channel is one-way.
void call_bridge(Window& window, std::string_view method);

}  // namespace bridge
}  // namespace kevo::host
