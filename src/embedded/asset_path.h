#pragma once

#include <string>
#include <string_view>

namespace kevo::embedded {

// Percent-decodes `text` exactly once. An escape that is not "%" followed by
// two hex digits ("%zz", a lone "%") stays as written. Byte sequences of the
// result that are not well-formed UTF-8 become U+FFFD, one for each maximal
// ill-formed subpart (the Unicode standard's recommended practice).
[[nodiscard]] std::string percent_decode_to_utf8(std::string_view text);

// Replaces every ill-formed UTF-8 sequence of `bytes` as described above.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace kevo::embedded
