// Release manifests come from the network: any bytes must give a manifest or
// an error text, never a crash, and what is read must be self-consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/manifest.h"
#include "update/rfc3339.h"
#include "update/url.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// A URL's normal form parses back to itself.
void check_url(const kevo::update::Url& url) {
  const auto again = kevo::update::parse_url(url.text());
  require(again.has_value());
  require(again->text() == url.text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto url = kevo::update::parse_url(text)) {
    check_url(*url);
  } else {
    require(!url.error().text.empty());
  }
  if (const auto time = kevo::update::parse_rfc3339(text)) {
    require(time->text == text);
  }

  const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return 0;
  const auto manifest = kevo::update::read_update_manifest(document);
  if (!manifest) {
    require(!manifest.error().text.empty());
    return 0;
  }
  require(kevo::update::parse_version(manifest->version.text()).value() == manifest->version);
  require(manifest->flat.has_value() != manifest->platforms.has_value());
  if (manifest->flat) check_url(manifest->flat->url);
  if (manifest->platforms) {
    for (const auto& [key, entry] : *manifest->platforms) check_url(entry.url);
  }
  return 0;
}
