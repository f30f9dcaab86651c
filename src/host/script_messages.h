#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace kevo::host {

class Window;

// A named, one-way channel on which a script of ours in a page posts text
// to the shell. The handler lives in a script world named after the channel
// and only a relay of ours in the top frame posts to it; the page-side script
// hands its text to the relay by dispatching the DOM event
// `__<name>` on `document`, with the text as the event's `detail`.
//
// The relay passes strings only, at most `max_message_bytes` long, and at
// most one message per `min_interval_ms` (the latest wins), so that a page
// flooding the channel costs the shell one message per interval.
struct ScriptMessages {
  std::string name;
  // Runs at document start in the top frame's page world, before page scripts.
  std::string page_script;
  std::size_t max_message_bytes = 64 * 1024;
  int min_interval_ms = 10;
  // Main thread. The text as posted, and the address of the view's document
  // when it arrived.
  std::function<void(const std::string& text, const std::string& page_uri)> on_message;
  // Main thread. A new top-level document has committed in the view.
  std::function<void(const std::string& page_uri)> on_document;
};

// Main thread, before the window's first load. Fails when the channel's name
// is already taken in this window.
[[nodiscard]] Result<void> add_script_messages(Window& window, ScriptMessages messages);

}  // namespace kevo::host
