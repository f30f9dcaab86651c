#pragma once

#include <string>
#include <string_view>

namespace kevo::host {

namespace bridge {

// The page's bridge object, a global of its top frame.
inline constexpr std::string_view kObject = "__kevoDesktopBridge";

// The bridge methods the page defines on its bridge object.
inline constexpr std::string_view kTogglePlay = "togglePlay";
inline constexpr std::string_view kNext = "next";
inline constexpr std::string_view kPrev = "prev";

// The guarded one-line call of `method`: a no-op when the page has no bridge
// object. `method` is one of the fixed names above, never outside input.
[[nodiscard]] inline std::string bridge_script(std::string_view method) {
  const std::string object = "window." + std::string(kObject);
  std::string script = object + " && " + object + ".";
  script += method;
  script += "()";
  return script;
}

}  // namespace bridge
}  // namespace kevo::host
