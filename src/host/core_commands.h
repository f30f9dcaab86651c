#pragma once

#include <string>
#include <string_view>

#include "host/context.h"
#include "host/result.h"

namespace kevo::host {

class Window;

// The host's answer to a core command that the gate let through, as JSON
// text: the read-only window and application queries. Any other command
// fails with "Command {cmd} not found". Main thread.
[[nodiscard]] Result<std::string> run_core_command(std::string_view command, const Window& window,
                                                   const Context& context);

}  // namespace kevo::host
