#pragma once

#include "base/result.h"

namespace kevo::update {

// The system's text for an error number, as users see it after the update
// prefix: "No space left on device (os error 28)".
[[nodiscard]] std::string os_error_text(int error_number);

// A failure carrying os_error_text(error_number).
[[nodiscard]] std::unexpected<Error> fail_os(int error_number);

// A failure carrying the text of the current errno.
[[nodiscard]] std::unexpected<Error> fail_errno();

}  // namespace kevo::update
