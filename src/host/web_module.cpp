// The web module's entry: the program's calls into WebKit, behind WebLayer.

#include <webkit2/webkit2.h>

#include "host/web_engine.h"
#include "host/web_layer.h"

namespace kevo::host {
namespace {

// Holds no state, so one const object serves the whole process; engine, signal and message work
// goes to the functions of web_engine.h, the rest straight to WebKit.
class WebKitLayer final : public WebLayer {
 public:
  [[nodiscard]] std::unique_ptr<WebEngine> make_engine(const Context& context) const override {
    return make_web_engine(context);
  }

  void connect_view(Window& window) const override { connect_view_signals(window); }

  void set_background(WebKitWebView* view, Rgb colour) const override {
    // GDK wants fractions from 0 to 1, so 51 becomes 0.2; alpha 1.0 makes the colour opaque.
    const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &rgba);
  }

  void load(WebKitWebView* view, const std::string& uri) const override {
    webkit_web_view_load_uri(view, uri.c_str());
  }

  [[nodiscard]] std::string uri(WebKitWebView* view) const override {
    // Null until the view has an address, and a std::string must not be built from null.
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
  }

  void evaluate(WebKitWebView* view, const std::string& script) const override {
    // With no callback, the script's result and its errors are dropped.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void turn_off_hardware_acceleration(WebKitWebView* view) const override {
    // Changes the view's current settings object, so its other settings stay.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  [[nodiscard]] Result<void> add_script_messages(Window& window,
                                                 ScriptMessages messages) const override {
    return attach_script_messages(window, std::move(messages));
  }
};

}  // namespace
}  // namespace kevo::host

// C linkage keeps the name unmangled, so dlsym finds it under kWebLayerEntry.
extern "C" const kevo::host::WebLayer* kevo_web_layer() {
  static const kevo::host::WebKitLayer layer;
  return &layer;
}
