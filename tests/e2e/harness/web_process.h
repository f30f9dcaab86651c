#pragma once

#include <sys/types.h>

#include <vector>

namespace kevo::e2e {

// The web engine's page processes started by `parent` (its direct children
// named WebKitWebProcess), for tests that end one as a crash would.
[[nodiscard]] std::vector<pid_t> web_processes_of(pid_t parent);

}  // namespace kevo::e2e
