#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "host/context.h"
#include "host/script_messages.h"
#include "host/window_settings.h"

typedef struct _WebKitWebView WebKitWebView;

namespace kevo::host {

class Window;

// The web engine shared by every window: one context with the application's
// data directory, cookie storage and the built-in page scheme.
class WebEngine {
 public:
  virtual ~WebEngine() = default;

  // A new web view for `owner`; `init_script` runs at document start in its
  // top-level frame only. Every view gets the page command channel.
  // With `related`, the new view shares that view's web process.
  [[nodiscard]] virtual WebKitWebView* create_web_view(
      const std::optional<std::string>& init_script, std::weak_ptr<Window> owner,
      WebKitWebView* related) = 0;
};

// Everything of the host that calls WebKit. It lives in a module of its own
// that the program loads when the first window needs a web view, so the
// start of the program (and a second launch, which hands over and ends) does
// not pay for loading and relocating WebKit. The program reaches it only
// through these virtual calls; the module reaches the program's own code
// through the symbols the program exports. Main thread only.
class WebLayer {
 public:
  [[nodiscard]] virtual std::unique_ptr<WebEngine> make_engine(const Context& context) const = 0;
  // Connects the view of `window` to the window: load progress, failed loads,
  // an ended web process, new-window requests and the window's mapping.
  virtual void connect_view(Window& window) const = 0;
  virtual void set_background(WebKitWebView* view, Rgb colour) const = 0;
  virtual void load(WebKitWebView* view, const std::string& uri) const = 0;
  [[nodiscard]] virtual std::string uri(WebKitWebView* view) const = 0;
  virtual void evaluate(WebKitWebView* view, const std::string& script) const = 0;
  virtual void turn_off_hardware_acceleration(WebKitWebView* view) const = 0;
  [[nodiscard]] virtual Result<void> add_script_messages(Window& window,
                                                         ScriptMessages messages) const = 0;

 protected:
  // The module's own object, alive as long as the process.
  ~WebLayer() = default;
};

// The module's file name, and the one symbol the program looks up in it.
inline constexpr const char* kWebModuleFile = "kevo-web.so";
inline constexpr const char* kWebLayerEntry = "kevo_web_layer";

// The program's side. Loads the layer once: the one linked into the program,
// or else the module beside the program (a build tree) or in its library
// directory, <prefix>/lib/kevo-desktop/ for <prefix>/bin/ (an installed
// program, the application image). The module stays loaded for good: WebKit
// cannot be unloaded.
[[nodiscard]] Result<const WebLayer*> load_web_layer();
// The layer loaded above; only asked once a web view exists.
[[nodiscard]] const WebLayer& web_layer();

}  // namespace kevo::host

// The module's entry. A program that links the web layer in (the test
// programs) has it already and loads no module.
extern "C" const kevo::host::WebLayer* kevo_web_layer();
