#pragma once

#include <functional>

namespace kevo::host {

// The one hop from any thread to the event loop. Work posted here runs on the
// main thread in the order it was posted; nothing else in the program touches
// the loop from another thread.
void post_to_main(std::function<void()> work);

// Records the calling thread as the main thread. Called once, by the
// application, before the loop runs.
void mark_main_thread();

[[nodiscard]] bool on_main_thread();

}  // namespace kevo::host
