#pragma once

#include <string_view>

#include "host/message_dialog.h"
#include "host/service.h"

namespace kevo::update {

// The message dialog service the update flow talks to the user through.
class DialogService final : public host::Service {
 public:
  static constexpr std::string_view kName = "dialog";

  [[nodiscard]] std::string_view name() const override { return kName; }

  // Worker threads only: the dialog is built and shown on the main thread
  // while the caller waits. True only for OK or Yes.
  [[nodiscard]] bool ask(const host::MessageRequest& request) const;
};

}  // namespace kevo::update
