#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kevo::demo {

// The file below `root` that answers the (already percent-decoded) request
// path, or nothing: for a path that is not absolute, names "." or "..",
// leads outside `root` (through a symbolic link as well), or names no
// regular file. A folder is answered by its "index.html".
[[nodiscard]] std::optional<std::filesystem::path> site_file(const std::filesystem::path& root,
                                                             std::string_view request_path);

// Content-Type for a served file: by the extension of its last segment; a
// segment without one is an HTML page (the service's own addresses, such as
// /desktop/mini-player, carry none).
[[nodiscard]] std::string_view site_content_type(std::string_view request_path);

}  // namespace kevo::demo
