#pragma once

#include <functional>
#include <optional>
#include <string>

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

enum class PageLoad { Started, Finished };
using PageLoadHook = std::function<void(Window&, PageLoad, const std::string& url)>;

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
  // A window whose web process this one shares (pages of one origin need
  // not each pay for an engine process of their own).
  std::optional<std::string> share_process_with;
};

}  // namespace kevo::host
