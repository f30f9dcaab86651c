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

// A new environment block: every entry of `current` (null-terminated) and then
// each setting as "NAME=value", null-terminated. `current` is not touched.
// The block and its texts are never freed: a thread that read the old
// environment pointer may still be walking the old block, and one that reads
// the new one must never see it go.
[[nodiscard]] char** environment_with(char* const* current,
                                      const std::vector<EnvironmentSetting>& settings);

// Adds the certificate defaults to the process environment, so that the
// HTTP client (updates and cover art) and every process started later (the
// restarted program too) see the same store. The web engine's threads already run when main starts
// and may read the environment, so the defaults are not added one setenv at a
// time (a second setenv may reallocate, and free, the block the first one
// made): a whole new block is published with one pointer store, and no block
// is ever freed.
void ensure_certificate_environment();

}  // namespace kevo::update
