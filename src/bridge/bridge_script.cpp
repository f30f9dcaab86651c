/*
 * Builds a script that calls the named bridge method, or does nothing on a page without the bridge
 * object.
 */
#include "bridge/bridge_script.h"

namespace kevo::bridge {

std::string bridge_script(std::string_view method) {
  std::string script = "window.__kevoDesktopBridge && window.__kevoDesktopBridge.";
  script += method;
  script += "()";
  return script;
}

}  // namespace kevo::bridge
