#pragma once

#include <string_view>

#include "base/result.h"
#include "update/semver.h"

namespace kevo::update {

// A minisign signature covers the file, and its trusted comment is signed
// with it; the version a release claims must be read from there, never from
// the manifest alone. The trusted comment is fields separated by tabs or
// spaces, as minisign writes them ("timestamp:<unix>\tfile:<name>\thashed"),
// plus "version:<version>".

// Succeeds when the trusted comment names exactly the offered version,
// compared as versions; leading `v`s count as nothing.
[[nodiscard]] Result<void> require_signed_version(std::string_view trusted_comment,
                                                  const Version& offered);

}  // namespace kevo::update
