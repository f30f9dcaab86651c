#pragma once

#include <variant>

#include "host/window_settings.h"

namespace kevo::host {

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

}  // namespace kevo::host
