#pragma once

#include <string>
#include <string_view>

#include "host/message_request.h"
#include "host/service.h"

namespace kevo::host {

// Shows a native message dialog without a parent and waits for the user's
// answer: true only for the affirmative button (OK or Yes); No, Cancel,
// Escape and closing the dialog give false.
//
// Called from a worker thread, the dialog is built and run on the main
// thread while the caller blocks; the event loop itself never nests, so
// windows, tray and shortcuts keep working. Not for the main thread: asked
// there, nothing is shown, an error is written and the answer is false. A
// dialog destroyed without an answer counts as closed.
[[nodiscard]] bool ask_user(const MessageRequest& request);

// The message dialog service the update flow talks to the user through.
class DialogService final : public Service {
 public:
  static constexpr std::string_view kName = "dialog";

  [[nodiscard]] std::string_view name() const override { return kName; }

  // Worker threads only, as ask_user. True only for OK or Yes.
  [[nodiscard]] bool ask(const MessageRequest& request) const { return ask_user(request); }
};

}  // namespace kevo::host
