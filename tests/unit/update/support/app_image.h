#pragma once

#include <string_view>

#include "file_bytes.h"

namespace kevo::test {

// The smallest file the updater takes for an application image: a 64-bit
// ELF header marked "AI\x02" at byte 8, describing nothing beyond itself,
// then the SquashFS magic and `payload`. Not startable; enough to be judged.
[[nodiscard]] Bytes application_image(std::string_view payload);

// An application image of `size` bytes (at least 68) whose payload is
// random_bytes(size - 68, seed).
[[nodiscard]] Bytes random_image(std::size_t size, unsigned seed);

// The same ELF header without the mark (an ordinary program would look so).
[[nodiscard]] Bytes elf_without_image_mark(std::string_view payload);

}  // namespace kevo::test
