#pragma once

#include <string>
#include <string_view>

namespace kevo::host {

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

}  // namespace bridge
}  // namespace kevo::host
