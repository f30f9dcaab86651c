#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kevo::update {

// An RFC 3339 date-time (section 5.6 `date-time`), kept as written together
// with its fields. Release manifests carry it along; nothing is computed from it.
struct PublicationTime {
  std::string text;
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;                // 60 only for a leap second at 23:59 UTC
  std::uint32_t nanosecond = 0;  // fraction digits past the ninth are dropped
  int offset_minutes = 0;        // east of UTC; "Z" and "-00:00" are 0
};

// Strict: full date, `T` (or `t`), full time with seconds, optional fraction,
// and `Z`/`z` or a numeric offset. Day-of-month and leap years are checked.
[[nodiscard]] Result<PublicationTime> parse_rfc3339(std::string_view text);

}  // namespace kevo::update
