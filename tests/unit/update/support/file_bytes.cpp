/*
 * File and byte helpers shared by the tests; reading, writing and mode lookups throw
 * std::runtime_error with the path when they fail.
 */
#include "file_bytes.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace kevo::test {

Bytes read_file(const std::filesystem::path& path) {
  // Opening at the end lets tellg() report the size, so the buffer is allocated once before
  // seeking back to the start.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes, mode_t mode) {
  {
    // The inner block closes the file, flushing its buffer, before the mode is changed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  // An explicit chmod gives exactly `mode`, whatever the umask is and also when the file existed
  // before.
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path.string());
}

Bytes random_bytes(std::size_t size, unsigned seed) {
  // The standard fixes the output of mt19937, so a seed gives the same bytes everywhere; the cast
  // keeps the low 8 bits.
  std::mt19937 engine(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine());
  return bytes;
}

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
  return info.st_mode & 07777;
}

std::vector<std::filesystem::path> entries_named(const std::filesystem::path& folder,
                                                 std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  // With an error code the iterator does not throw on opening: a missing folder yields an empty
  // list.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

}  // namespace kevo::test
