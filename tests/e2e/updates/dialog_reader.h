#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/process.h"

namespace kevo::e2e {

// What a person (or a screen reader) sees of an open message dialog.
struct DialogContent {
  std::string kind;                // the dialog's accessible name: "Information", "Error", ...
  std::vector<std::string> texts;  // its non-empty labels, top to bottom
  std::vector<std::string> buttons;
};

// The desktop's accessibility bus, started for the case's session before the
// shell, so that the shell's windows can be read as assistive technology
// reads them. Message dialogs show their text nowhere else a test can see.
class AccessibilityBus {
 public:
  AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  // The message dialogs that process `pid` has open now.
  [[nodiscard]] std::vector<DialogContent> open_dialogs(pid_t pid) const;
  // The labels and buttons of the top-level windows of `pid` whose title is
  // `title` (their kind is that title).
  [[nodiscard]] std::vector<DialogContent> windows_titled(pid_t pid,
                                                          const std::string& title) const;

 private:
  TempDir runtime_;
  std::unique_ptr<Process> launcher_;
};

}  // namespace kevo::e2e
