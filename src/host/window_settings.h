#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace kevo::host {

class Window;

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Position {
  int x = 0;
  int y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Rgb {
  unsigned char red = 0;
  unsigned char green = 0;
  unsigned char blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A monitor's area in physical pixels, desktop coordinates.
struct Monitor {
  Position position;
  Size size;
};

struct Moved {
  Position position;  // outer (frame) position, physical pixels
};
struct Resized {
  Size size;  // inner size, physical pixels
};
// A close request. Whoever handles it may refuse it; a close that nobody
// refuses destroys the window.
class CloseRequested {
 public:
  void refuse() { refused_ = true; }
  [[nodiscard]] bool refused() const { return refused_; }

 private:
  bool refused_ = false;
};

using WindowEvent = std::variant<Moved, Resized, CloseRequested>;

enum class PageLoad { Started, Finished };
using PageLoadHook = std::function<void(Window&, PageLoad, const std::string& url)>;

enum class CertificateCheck { Passed, Failed };

// A top-level load that failed before a document of its own was shown: the
// error as the web engine's network stack gave it (a GError's domain name
// and code), or a server certificate the engine did not accept.
struct LoadFailure {
  std::string url;
  std::string domain;
  int code = 0;
  std::string message;
  CertificateCheck certificate = CertificateCheck::Passed;
};

// Handled: the hook shows something of its own and the engine's error page
// stays away. Default: the engine shows its error page.
enum class FailureHandling { Handled, Default };
using LoadFailureHook = std::function<FailureHandling(Window&, const LoadFailure&)>;

enum class ProcessEnd { Crashed, ExceededMemoryLimit, Terminated };
// The window's web process ended; the view stays blank until it loads again.
using ProcessEndHook = std::function<void(Window&, ProcessEnd)>;

// A page asked for a new window (a link with a target, window.open, a middle
// click). No window is ever created for it; the hook gets the address asked
// for, which may be empty or of any scheme.
using NewWindowHook = std::function<void(Window&, const std::string& url)>;

enum class Visibility { Shown, Hidden };
enum class Placement { WindowManager, Centred };

// Everything a window is created with. Sizes are logical pixels.
struct WindowSettings {
  std::string label;
  // An absolute URL, or a path relative to the built-in page scheme.
  std::string url;
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  Visibility visibility = Visibility::Shown;
  Placement placement = Placement::WindowManager;
  bool decorated = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  // Runs at document start in the top-level frame only, before page scripts.
  std::optional<std::string> init_script;
  PageLoadHook on_page_load;
  LoadFailureHook on_load_failure;
  ProcessEndHook on_process_end;
  NewWindowHook on_new_window;
  // Painted by the window from its first frame and by the web view until the
  // page paints: a window shown before its page has loaded shows this colour,
  // not white.
  std::optional<Rgb> background;
  // A window whose web process this one shares (pages of one origin need
  // not each pay for an engine process of their own).
  std::optional<std::string> share_process_with;
};

}  // namespace kevo::host
