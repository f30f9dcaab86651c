#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kevo::update {

struct EnvironmentSetting {
  std::string name;
  std::string value;

  friend bool operator==(const EnvironmentSetting&, const EnvironmentSetting&) = default;
};

enum class PathKind { File, Directory };

// Whether a variable is present (set, even to an empty value).
using VariablePresent = std::function<bool(std::string_view name)>;
// Whether `path` exists as that kind of entry (symbolic links followed).
using PathPresent = std::function<bool(const std::string& path, PathKind kind)>;

// The certificate variables to add: SSL_CERT_FILE and SSL_CERT_DIR, each only
// when it is absent, pointing at the first system store that exists (Debian's
// /etc/ssl/certs/ca-certificates.crt and /etc/ssl/certs first, then the places
// other distributions use). A variable with no existing store is left out.
[[nodiscard]] std::vector<EnvironmentSetting> certificate_defaults(const VariablePresent& present,
                                                                   const PathPresent& exists);

// Adds the certificate defaults to the process environment, so that the
// update client and every process started later (the restarted program too)
// see the same store. Main thread, before any other thread exists: setenv is
// not safe while another thread may read the environment.
void ensure_certificate_environment();

}  // namespace kevo::update
