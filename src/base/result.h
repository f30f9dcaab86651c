#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kevo {

// A failure carries the text that users or callers see.
struct Error {
  std::string text;
};

template <class T = void>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error{std::move(text)});
}

}  // namespace kevo
