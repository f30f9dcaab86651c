/*
 * Points the process at a system certificate store when the environment names none.
 * certificate_defaults only decides, through the two predicates it is given, and environment_with
 * only builds a block. ensure_certificate_environment joins them with the real environment and
 * file system, then publishes the result.
 */
#include "update/certificate_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>

namespace kevo::update {
namespace {

struct Store {
  const char* variable;
  PathKind kind;
  // SSL_CERT_DIR names two places, so its other two slots are null and stop the search.
  std::array<const char*, 4> candidates;  // in order of preference; null ends the list
};

constexpr std::array kStores{
    Store{"SSL_CERT_FILE",
          PathKind::File,
          {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
           "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}},
    Store{"SSL_CERT_DIR", PathKind::Directory, {"/etc/ssl/certs", "/etc/pki/tls/certs"}},
};

bool exists_on_disk(const std::string& path, PathKind kind) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  return kind == PathKind::File ? S_ISREG(status.st_mode) : S_ISDIR(status.st_mode);
}

}  // namespace

std::vector<EnvironmentSetting> certificate_defaults(const VariablePresent& present,
                                                     const PathPresent& exists) {
  std::vector<EnvironmentSetting> settings;
  for (const Store& store : kStores) {
    // A variable that is present but empty also counts, so a setting made by the user is never
    // overridden.
    if (present(store.variable)) continue;
    for (const char* candidate : store.candidates) {
      if (candidate == nullptr) break;
      if (exists(candidate, store.kind)) {
        settings.push_back({store.variable, candidate});
        break;
      }
    }
  }
  return settings;
}

char** environment_with(char* const* current, const std::vector<EnvironmentSetting>& settings) {
  std::size_t count = 0;
  while (current && current[count]) ++count;
  // Never freed, see the header; kept reachable so that leak checkers know so too.
  static auto* const published = new std::vector<char**>;
  // The block keeps raw pointers into these strings. A deque does not move its elements when it
  // grows at the end; a vector would, and short texts stored inside the string object would move
  // with it.
  static auto* const texts = new std::deque<std::string>;  // stable addresses
  // Two current entries and one setting need four slots: 0 and 1 are copied, 2 is new, 3 is the
  // closing null.
  auto** block = published->emplace_back(new char*[count + settings.size() + 1]);
  std::copy(current, current + count, block);
  std::size_t end = count;
  for (const EnvironmentSetting& setting : settings) {
    block[end++] = texts->emplace_back(setting.name + "=" + setting.value).data();
  }
  block[end] = nullptr;
  return block;
}

void ensure_certificate_environment() {
  const auto present = [](std::string_view name) {
    return std::getenv(std::string(name).c_str()) != nullptr;
  };
  const auto settings = certificate_defaults(present, exists_on_disk);
  if (settings.empty()) return;
  environ = environment_with(environ, settings);
}

}  // namespace kevo::update
