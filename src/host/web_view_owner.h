#pragma once

#include <string>

#include "base/result.h"
#include "host/window_settings.h"

namespace kevo::host {

// The window that holds a web view, as the web layer sees it: where the
// view's page reports its loads, failures, ended process and requests for new
// windows, and what a page's command may read about the window. The web
// module reaches the program's windows only through these virtual calls, so
// it needs no symbol of the program. Main thread only. A window whose widgets
// are gone takes no more reports.
class WebViewOwner {
 public:
  [[nodiscard]] virtual const std::string& label() const = 0;

  // The view's top-level load started or finished (finished comes after a
  // failed load too, once the engine's own error page is in).
  virtual void page_load(PageLoad kind, const std::string& uri) noexcept = 0;
  // Handled: the window shows something of its own, instead of the engine's
  // error page.
  [[nodiscard]] virtual FailureHandling load_failed(const LoadFailure& failure) noexcept = 0;
  virtual void process_ended(ProcessEnd end) noexcept = 0;
  // Whether the window takes a page's requests for new windows; a view of a
  // window that does not leaves them to the engine, which opens none.
  [[nodiscard]] virtual bool takes_new_windows() const noexcept = 0;
  virtual void new_window_asked(const std::string& uri) noexcept = 0;

  // What a page's read-only window commands answer. Sizes and positions are
  // physical pixels.
  [[nodiscard]] virtual Result<std::string> title() const = 0;
  [[nodiscard]] virtual Result<Size> inner_size() const = 0;
  [[nodiscard]] virtual Result<Position> outer_position() const = 0;
  [[nodiscard]] virtual Result<bool> is_maximized() const = 0;
  [[nodiscard]] virtual Result<bool> is_minimized() const = 0;
  [[nodiscard]] virtual Result<bool> is_decorated() const = 0;
  [[nodiscard]] virtual Result<bool> is_fullscreen() const = 0;

 protected:
  ~WebViewOwner() = default;
};

}  // namespace kevo::host
