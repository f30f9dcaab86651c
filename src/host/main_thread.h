#pragma once

#include <functional>

namespace kevo::host {

// The one hop from any thread to the event loop. Work posted here runs on the
// main thread in the order it was posted; nothing else in the program touches
// the loop from another thread. It runs ahead of the loop's ordinary work
// (input, page messages, timers): a key press or a media call waits for the
// handler that is running, never for a queue of them.
void post_to_main(std::function<void()> work);

// On the main thread with no posted work waiting, runs `work` at once, which
// is the turn it would take if posted; otherwise posts it behind the work
// that waits. Either way it runs in the order asked.
void run_in_turn(std::function<void()> work);

// Records the calling thread as the main thread. Called once, by the
// application, before the loop runs.
void mark_main_thread();

[[nodiscard]] bool on_main_thread();

// The asynchronous task runner: detached background work (update checks,
// built-in page requests). A task that blocks, such as an update check
// waiting for the user's answer, never holds up the others.
void spawn_task(std::function<void()> task);

}  // namespace kevo::host
