/*
 * Creates a uniquely named directory through mkdtemp, which fills in the X's in place.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace kevo::test {

ScratchDir::ScratchDir() {
  std::string name = (std::filesystem::temp_directory_path() / "kevo-test-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
  path_ = name;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kevo::test
