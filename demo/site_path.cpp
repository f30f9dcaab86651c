/*
 * Maps a request path to a regular file below the site root, and a file name to a content type.
 * The path is checked segment by segment and joined to the root; then both are resolved through
 * symlinks and compared, so a link leading out of the root yields nullopt.
 */
#include "site_path.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace kevo::demo {
namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /site2 is not within /site although the text begins alike.
bool is_within(const fs::path& inner, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace

std::optional<fs::path> site_file(const fs::path& root, std::string_view request_path) {
  if (!request_path.starts_with('/')) return std::nullopt;
  fs::path file = root;
  std::size_t start = 1;
  while (start <= request_path.size()) {
    std::size_t end = request_path.find('/', start);
    if (end == std::string_view::npos) end = request_path.size();
    const std::string_view segment = request_path.substr(start, end - start);
    if (segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    // Empty segments are skipped: "/a//b/" yields "a", "", "b", "" and becomes root/a/b.
    if (!segment.empty()) file /= std::string(segment);
    start = end + 1;
  }

  std::error_code error;
  // A folder without index.html ends as nullopt, because canonical fails on a missing file.
  if (fs::is_directory(file, error)) file /= "index.html";
  const fs::path real_root = fs::canonical(root, error);
  if (error) return std::nullopt;
  const fs::path real_file = fs::canonical(file, error);
  if (error || !is_within(real_file, real_root) || !fs::is_regular_file(real_file, error)) {
    return std::nullopt;
  }
  return real_file;
}

std::string_view site_content_type(std::string_view request_path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"wav", "audio/wav"},
      {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain; charset=utf-8"},
      {"woff2", "font/woff2"},
  };
  // Only the last segment is searched for a dot, so "/v1.2/about" counts as HTML. The match is
  // case-sensitive: "a.PNG" gets the fallback type.
  const std::size_t slash = request_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? request_path : request_path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kTypes[0].second;
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

}  // namespace kevo::demo
