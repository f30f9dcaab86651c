#pragma once

#include <string_view>

namespace kevo::embedded {

// Whole-text match of a glob pattern: `*` stands for any run of characters
// (the empty one too), `?` for exactly one; every other character stands for
// itself. Used for window and web-view labels and remote URL patterns.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace kevo::embedded
