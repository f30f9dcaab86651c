/*
 * Gives tests a throwaway folder, small file helpers and guards for process-wide settings. The
 * folder and both guards work by scope: the constructor makes a change and the destructor undoes
 * it, so nested guards must end in reverse order. The umask and the environment belong to the
 * whole process, so other threads see the change too. Most helpers throw when the system refuses,
 * so a broken set-up ends the test at once.
 */
#include "temporary_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kevo::desktop::testing {

TemporaryFolder::TemporaryFolder() {
  // mkdtemp overwrites the X's in place, so the pattern must be a writable string; path_ then
  // takes the finished name.
  std::string pattern = (std::filesystem::temp_directory_path() / "kevo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // The error-code overload keeps the destructor from throwing when something cannot be removed.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_text(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing here brings out a failed write, such as on a full disk; the stream's destructor would
  // hide it.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string folder_listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  std::string listing;
  // Names are joined by one space: files b and a give "a b", and an empty folder gives "".
  for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
  return listing;
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
  // The mask drops the file-type bits, so a plain file gives 0644 and not 0100644.
  return info.st_mode & 07777;
}

std::string user_database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_dir : "";
}

ScopedUmask::ScopedUmask(unsigned mask) : previous_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() {
  ::umask(previous_);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  const char* current = std::getenv(name);
  had_value_ = current != nullptr;
  // The value is copied before setenv or unsetenv, which may invalidate the pointer from getenv.
  // had_value_ tells an unset variable from an empty one.
  if (had_value_) previous_ = current;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (had_value_) {
    ::setenv(name_.c_str(), previous_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace kevo::desktop::testing
