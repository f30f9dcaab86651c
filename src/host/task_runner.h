#pragma once

#include <functional>

namespace kevo::host {

// The asynchronous task runner: detached background work (update checks,
// built-in page requests). A task that blocks, such as an update check
// waiting for the user's answer, never holds up the others.
void spawn_task(std::function<void()> task);

}  // namespace kevo::host
