#include "embedded/asset_resolver.h"

#include <gio/gio.h>

#include <optional>
#include <utility>

namespace kevo::embedded {
namespace {

constexpr std::pair<std::string_view, std::string_view> kExtensionTypes[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

// GIO answers "application/octet-stream" (flagged uncertain) for bytes it
// does not recognise and "application/x-zerosize" for no bytes at all. Those
// are not recognitions, so they leave the choice to the extension table.
std::optional<std::string> sniff(std::span<const std::uint8_t> bytes) {
  gboolean uncertain = FALSE;
  g_autofree char* content_type =
      g_content_type_guess(nullptr, bytes.data(), bytes.size(), &uncertain);
  if (content_type == nullptr || uncertain) return std::nullopt;
  g_autofree char* mime = g_content_type_get_mime_type(content_type);
  if (mime == nullptr) return std::nullopt;
  std::string type = mime;
  if (type == "text/plain" || type == "application/x-zerosize") return std::nullopt;
  return type;
}

// The extension table alone: the text after the last "." of `path` (all of
// it when there is no "."), compared exactly; anything unknown is "text/html".
std::string_view mime_type_for_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [known, type] : kExtensionTypes) {
    if (extension == known) return type;
  }
  return "text/html";
}

}  // namespace

std::string asset_mime_type(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (!path.ends_with(".svg")) {
    if (auto sniffed = sniff(bytes)) return std::move(*sniffed);
  }
  return std::string(mime_type_for_extension(path));
}

}  // namespace kevo::embedded
