#include "update/os_error.h"

#include <cerrno>
#include <cstring>

namespace kevo::update {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r: returns a pointer that may or may not be `buffer`, and is
  // safe to call from the update worker while other threads use errno texts.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::unexpected<Error> fail_os(int error_number) {
  return fail(os_error_text(error_number));
}

std::unexpected<Error> fail_errno() {
  return fail_os(errno);
}

}  // namespace kevo::update
