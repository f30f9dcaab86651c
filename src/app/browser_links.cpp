/*
 * Supplies the hook that answers a window's request for a new window by handing the address to the
 * desktop's default handler. The address is checked before anything is launched, and each outcome
 * is only logged to stderr, so the requesting window learns of no failure.
 */
#include "app/browser_links.h"

#include <cstdio>
#include <cstdlib>

#include "app/outside_link.h"
#include "host/uri_launcher.h"
#include "host/window.h"

namespace kevo::app {

host::NewWindowHook open_in_browser() {
  return [](host::Window& window, const std::string& url) {
    if (!opens_in_browser(url)) {
      std::fprintf(stderr,
                   "KevoMusic: %s asked for a new window at \"%s\"; refused (only http and "
                   "https addresses open in the browser)\n",
                   window.label().c_str(), url.c_str());
      return;
    }
    // Built anew for each link, so it follows the current process environment. An unset variable
    // is passed as nullopt, distinct from one set to an empty string.
    const auto environment =
        browser_environment([](const std::string& name) -> std::optional<std::string> {
          const char* value = std::getenv(name.c_str());
          if (!value) return std::nullopt;
          return std::string(value);
        });
    if (auto launched = host::launch_default_for_uri(url, environment); !launched) {
      std::fprintf(stderr, "KevoMusic: could not open %s in the browser: %s\n", url.c_str(),
                   launched.error().text.c_str());
      return;
    }
    std::fprintf(stderr, "KevoMusic: opened %s in the browser\n", url.c_str());
  };
}

}  // namespace kevo::app
