#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/command_request.h"
#include "host/context.h"
#include "host/script_messages.h"
#include "host/window_settings.h"

typedef struct _WebKitWebView WebKitWebView;

namespace kevo::host {

class WebViewOwner;

// The web engine shared by every window: one context with the application's
// data directory, cookie storage and the built-in page scheme.
class WebEngine {
 public:
  virtual ~WebEngine() = default;

  // A new web view for `owner`; `init_script` runs at document start in its
  // top-level frame only. Every view gets the page command channel.
  // With `related`, the new view shares that view's web process.
  [[nodiscard]] virtual WebKitWebView* create_web_view(
      const std::optional<std::string>& init_script, std::weak_ptr<WebViewOwner> owner,
      WebKitWebView* related) = 0;
};

// Everything of the host that calls WebKit. It lives in a module of its own
// that the program loads when the first window needs a web view, so the
// start of the program (and a second launch, which hands over and ends) does
// not pay for loading and relocating WebKit. The program reaches it only
// through these virtual calls, and the module reaches the program only
// through what it is handed: the host's calls at its entry, each view's
// window with the view. Main thread only.
class WebLayer {
 public:
  [[nodiscard]] virtual std::unique_ptr<WebEngine> make_engine(const Context& context) const = 0;
  // Reports the page of `view` to `owner`: load progress, failed loads, an
  // ended web process and new-window requests. Nothing reaches the owner
  // once it is gone.
  virtual void connect_view(WebKitWebView* view, std::weak_ptr<WebViewOwner> owner) const = 0;
  virtual void set_background(WebKitWebView* view, Rgb colour) const = 0;
  virtual void load(WebKitWebView* view, const std::string& uri) const = 0;
  [[nodiscard]] virtual std::string uri(WebKitWebView* view) const = 0;
  virtual void evaluate(WebKitWebView* view, const std::string& script) const = 0;
  virtual void turn_off_hardware_acceleration(WebKitWebView* view) const = 0;
  [[nodiscard]] virtual Result<void> add_script_messages(WebKitWebView* view,
                                                         ScriptMessages messages) const = 0;

 protected:
  // The module's own object, alive as long as the process.
  ~WebLayer() = default;
};

// The program's functions the web module calls, handed to its entry. The
// module links no library of the host: these are its only way into the
// program's code, so the state behind them (the main-thread queue, the task
// runner) exists once, in the program. Each is the host function of the same
// name.
struct HostCalls {
  void (*post_to_main)(std::function<void()> work);
  void (*spawn_task)(std::function<void()> task);
  PageOrigin (*page_origin)(std::string_view page_url, std::string_view local_scheme);
  const char* (*reason_phrase)(long status);
  std::unexpected<Error> (*command_not_found)(std::string_view cmd);
  std::unexpected<Error> (*command_not_allowed)(std::string_view cmd);
  std::optional<std::string> (*web_data_directory)(const char* xdg_data_home, const char* home,
                                                   const std::string& identifier);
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

// The module's entry and its one visible symbol, given the host's calls,
// which outlive it. A program that links the web layer in (the test
// programs) has it already and loads no module.
extern "C" [[gnu::visibility("default")]] const kevo::host::WebLayer* kevo_web_layer(
    const kevo::host::HostCalls* host);
