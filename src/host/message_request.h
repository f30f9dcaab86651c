#pragma once

#include <string>

namespace kevo::host {

// A question for the user in a native message dialog. Plain data, so that the
// code that decides what to ask needs no GTK.
enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

struct MessageRequest {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
};

}  // namespace kevo::host
