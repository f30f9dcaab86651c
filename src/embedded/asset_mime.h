#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kevo::embedded {

// The Content-Type of a built-in asset served under `path`. Unless the path
// ends in ".svg", the bytes are sniffed first and a recognised type other
// than "text/plain" is the answer; otherwise the extension table decides.
[[nodiscard]] std::string asset_mime_type(std::string_view path,
                                          std::span<const std::uint8_t> bytes);

// The extension table alone: the text after the last "." of `path` (all of
// it when there is no "."), compared exactly; anything unknown is "text/html".
[[nodiscard]] std::string_view mime_type_for_extension(std::string_view path);

}  // namespace kevo::embedded
