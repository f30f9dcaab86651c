#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kevo::update {

// A Semantic Versioning 2.0.0 version, as parsed (strictly) from its text.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers after `-`; numeric ones have no leading zero.
  std::vector<std::string> pre_release;
  // Dot-separated identifiers after `+`; leading zeros are kept as written.
  std::vector<std::string> build;

  // Canonical text: MAJOR.MINOR.PATCH[-PRE][+BUILD].
  [[nodiscard]] std::string text() const;

  // Release order: SemVer precedence, then build metadata as the last step
  // (see compare_release_order). Two versions compare equal only when their
  // texts are identical, so this is consistent with ==.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) = default;
};

// Parses MAJOR.MINOR.PATCH with optional pre-release and build metadata.
// Nothing else is accepted: no leading `v`, no whitespace, no missing parts.
// The error text names the problem and its position (1-based).
[[nodiscard]] Result<Version> parse_version(std::string_view text);

// SemVer 2.0.0 precedence: build metadata does not take part.
[[nodiscard]] std::strong_ordering compare_precedence(const Version& a, const Version& b);

// Precedence first; when equal, build metadata decides: dot-separated parts
// left to right, all-digit parts as numbers (leading zeros ignored, then the
// shorter text first) and below other parts, other parts in ASCII order, a
// shorter list below a longer one that it prefixes, and no build metadata
// below any. An update is offered exactly when the release is greater.
[[nodiscard]] std::strong_ordering compare_release_order(const Version& a, const Version& b);

}  // namespace kevo::update
