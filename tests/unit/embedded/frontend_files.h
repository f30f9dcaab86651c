#pragma once

// The stub front-end directory's files as they are on disk, to compare the
// compiled-in store with.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kevo::embedded::testing {

inline std::vector<std::uint8_t> frontend_file(const std::string& name) {
  std::ifstream in(std::string(KEVO_FRONTEND_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kevo::embedded::testing
