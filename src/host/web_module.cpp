// The web module's entry: the program's calls into WebKit, behind WebLayer.

#include <webkit2/webkit2.h>

#include "host/web_engine.h"
#include "host/web_layer.h"

namespace kevo::host {
namespace {

// Set by the entry, before any other call into the module.
const HostCalls* given_calls = nullptr;

// Has no fields, so a single const object serves every view; what varies comes in through the
// arguments.
class WebKitLayer final : public WebLayer {
 public:
  [[nodiscard]] std::unique_ptr<WebEngine> make_engine(const Context& context) const override {
    return make_web_engine(context);
  }

  void connect_view(WebKitWebView* view, std::weak_ptr<WebViewOwner> owner) const override {
    connect_view_signals(view, std::move(owner));
  }

  void set_background(WebKitWebView* view, Rgb colour) const override {
    // GdkRGBA channels run from 0 to 1, so 51 becomes 0.2; the alpha of 1.0 makes the background
    // opaque.
    const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &rgba);
  }

  void load(WebKitWebView* view, const std::string& uri) const override {
    webkit_web_view_load_uri(view, uri.c_str());
  }

  [[nodiscard]] std::string uri(WebKitWebView* view) const override {
    // WebKit returns null while the view has no URI, and a std::string cannot be built from null.
    // The text belongs to the view, so the caller gets a copy.
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
  }

  void evaluate(WebKitWebView* view, const std::string& script) const override {
    // With no callback given, the script's result and any exception it throws are not reported
    // back to the caller.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void turn_off_hardware_acceleration(WebKitWebView* view) const override {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  [[nodiscard]] Result<void> add_script_messages(WebKitWebView* view,
                                                 ScriptMessages messages) const override {
    return attach_script_messages(view, std::move(messages));
  }
};

}  // namespace

const HostCalls& host_calls() {
  return *given_calls;
}

}  // namespace kevo::host

// The table is stored before the layer is handed out, so make_engine can already use host_calls. A
// repeated call replaces the table and returns the same layer.
extern "C" const kevo::host::WebLayer* kevo_web_layer(const kevo::host::HostCalls* calls) {
  static const kevo::host::WebKitLayer layer;
  kevo::host::given_calls = calls;
  return &layer;
}
