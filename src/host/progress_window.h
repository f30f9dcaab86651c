#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kevo::host {

// What a progress window shows: a heading, a bar (a fraction, or a pulse
// when nothing says how far along it is) with its text, and a line below.
struct ProgressContent {
  std::string heading;
  std::optional<double> fraction;  // nullopt: the bar pulses
  std::string bar_text;
  std::string detail;
};

// A small native window of ours that shows the progress of a long task and
// offers one button to cancel it. Main thread only: other threads reach it
// through post_to_main, holding a weak reference. Cancel, Escape and the
// window manager's close all call `on_cancel` once and close the window.
class ProgressWindow {
 public:
  struct Options {
    std::string title;
    std::string role;  // names the window for the window manager (and tests)
    std::string cancel_label;
    std::function<void()> on_cancel;
  };

  [[nodiscard]] static std::shared_ptr<ProgressWindow> open(Options options);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void show(const ProgressContent& content);
  // Closes the window without calling `on_cancel`; later calls do nothing.
  void close();

  struct Widgets;  // opaque; public only so that the C callbacks can reach it

 private:
  ProgressWindow() = default;
  std::unique_ptr<Widgets> widgets_;
};

}  // namespace kevo::host
