#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kevo::e2e {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// What the test sees of the display: client windows as the window manager
// manages them, their properties, and pixels.
class X11 {
 public:
  X11();
  ~X11();
  X11(const X11&) = delete;
  X11& operator=(const X11&) = delete;

  // The managed client window of process `pid` whose role is `role`
  // (the shell sets the window label as the role).
  [[nodiscard]] std::optional<Window> find(pid_t pid, const std::string& role);
  [[nodiscard]] std::vector<Window> clients_of(pid_t pid);

  [[nodiscard]] bool is_viewable(Window w);
  // The client area in root coordinates.
  [[nodiscard]] Rect client_rect(Window w);
  // Left, right, top, bottom frame widths the window manager put around it.
  [[nodiscard]] std::vector<long> frame_extents(Window w);
  [[nodiscard]] std::vector<std::string> net_wm_state(Window w);
  [[nodiscard]] bool has_state(Window w, const std::string& atom);
  [[nodiscard]] std::optional<Window> active_window();
  [[nodiscard]] std::string title(Window w);
  // False when the size hints pin the window to one size, as the toolkit
  // does for a window that cannot be resized.
  [[nodiscard]] bool resizable(Window w);
  [[nodiscard]] Rgb pixel(int root_x, int root_y);
  [[nodiscard]] Rect screen();
  // Asks the window manager to close the window, as its close button does.
  void request_close(Window w);
  // Writes a PNG of the root window area.
  bool screenshot(const std::string& path, Rect area);
  void sync();

  [[nodiscard]] Display* display() const { return display_; }

 private:
  [[nodiscard]] std::optional<std::string> string_property(Window w, const char* name);
  [[nodiscard]] std::optional<long> cardinal_property(Window w, const char* name);
  void collect_clients(Window w, std::vector<Window>& out);

  Display* display_ = nullptr;
};

}  // namespace kevo::e2e
