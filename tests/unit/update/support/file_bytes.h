#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kevo::test {

using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes, mode_t mode = 0644);
[[nodiscard]] Bytes random_bytes(std::size_t size, unsigned seed);
[[nodiscard]] Bytes bytes_of(std::string_view text);
// Permission bits (07777) of `path`, following links.
[[nodiscard]] mode_t mode_of(const std::filesystem::path& path);
// Entries of `folder` whose name starts with `prefix`.
[[nodiscard]] std::vector<std::filesystem::path> entries_named(const std::filesystem::path& folder,
                                                               std::string_view prefix);

}  // namespace kevo::test
