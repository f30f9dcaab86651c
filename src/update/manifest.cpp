/*
 * Turns the body of a release manifest into an UpdateManifest in two steps. parse_manifest_json
 * builds the JSON tree under a depth limit, and read_update_manifest takes that tree over and
 * checks its fields one at a time, stopping at the first failure. The result holds either a map of
 * platform entries or a single flat entry, together with the document itself.
 */
#include "update/manifest.h"

#include "update/json_fields.h"

namespace kevo::update {
namespace {

Result<Version> read_version(const nlohmann::json& document) {
  // `name` is another spelling of the same field, so giving both is ambiguous.
  const bool has_version = document.contains("version");
  // contains() is also true for a null value, so a null `name` next to a `version` counts as a
  // duplicate, and a null `name` alone is a type error instead of a missing field.
  const bool has_name = document.contains("name");
  if (has_version && has_name) return fail("duplicate field `version`");
  const char* key = has_name ? "name" : "version";
  const auto it = document.find(key);
  if (it == document.end()) return missing_field("version");
  if (!it->is_string()) return invalid_type(*it, "a string", key);
  // The view points into `document`, which outlives the call. Each leading lowercase "v" is
  // dropped, so "vv1.2.3" is parsed as "1.2.3".
  std::string_view text = it->get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  return parse_version(text);
}

Result<Url> read_url(const nlohmann::json& object, std::string_view field) {
  auto text = required_string(object, "url", field);
  if (!text) return std::unexpected(text.error());
  return parse_url(*text);
}

Result<PlatformEntry> read_platform_entry(const nlohmann::json& value, const std::string& key) {
  // For the key "linux-x86_64", a bad address is reported as "platforms.linux-x86_64.url".
  const std::string field = "platforms." + key;
  if (!value.is_object()) return invalid_type(value, "a platform entry object", field);
  auto url = read_url(value, field + ".url");
  if (!url) return std::unexpected(url.error());
  auto signature = required_string(value, "signature", field + ".signature");
  if (!signature) return std::unexpected(signature.error());
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

Result<PlatformEntry> read_flat_entry(const nlohmann::json& document) {
  // optional_string is used so that an absent or null field gets the texts below, which differ
  // from "missing field"; a value of another type still gives the usual type error.
  auto url_text = optional_string(document, "url", "url");
  if (!url_text) return std::unexpected(url_text.error());
  if (!*url_text) return fail("the `url` field was not set on the updater response");
  auto url = parse_url(**url_text);
  if (!url) return std::unexpected(url.error());
  auto signature = optional_string(document, "signature", "signature");
  if (!signature) return std::unexpected(signature.error());
  if (!*signature) return fail("the `signature` field was not set on the updater response");
  return PlatformEntry{std::move(*url), std::move(**signature)};
}

}  // namespace

// There are three outcomes: an error for too much nesting, nullopt for text that is not valid
// JSON, and otherwise the document.
Result<std::optional<nlohmann::json>> parse_manifest_json(std::string_view body) {
  bool too_deep = false;
  // The callback sees how many containers are open around a new one; values
  // below the limit are discarded unbuilt, and the parser itself keeps its
  // stack on the heap, so no depth reaches the call stack.
  const nlohmann::json::parser_callback_t limit_depth =
      [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        // The outermost container has depth 0. With a limit of 2, {"a":[{}]} would reach depths 0,
        // 1 and 2, and the innermost object would be refused.
        if (opens && depth >= kManifestMaxDepth) too_deep = true;
        return !too_deep;
      };
  auto document = nlohmann::json::parse(body, limit_depth, /*allow_exceptions=*/false);
  // This must come before the discarded check: dropping values can leave a discarded or a cut-down
  // document, which would pass for a syntax error or a valid manifest.
  if (too_deep) {
    return fail("the release manifest is nested deeper than " + std::to_string(kManifestMaxDepth) +
                " levels");
  }
  if (document.is_discarded()) return std::nullopt;
  return std::optional<nlohmann::json>(std::move(document));
}

// The document is taken by value because it ends up inside the manifest.
Result<UpdateManifest> read_update_manifest(nlohmann::json document) {
  if (!document.is_object()) return invalid_type(document, "a release manifest object", "");
  UpdateManifest manifest;

  auto version = read_version(document);
  if (!version) return std::unexpected(version.error());
  manifest.version = std::move(*version);

  auto notes = optional_string(document, "notes", "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(document, "pub_date", "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  if (*pub_date) {
    auto time = parse_rfc3339(**pub_date);
    if (!time) return std::unexpected(time.error());
    manifest.pub_date = std::move(*time);
  }

  const auto platforms = document.find("platforms");
  // A null `platforms` falls back to the flat form. An empty map does not: it gives a manifest
  // with no entries, and a top-level `url` is not read.
  if (platforms != document.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return invalid_type(*platforms, "a map", "platforms");
    auto& entries = manifest.platforms.emplace();
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_platform_entry(value, key);
      // One malformed entry fails the whole manifest, even if it is for another platform.
      if (!entry) return std::unexpected(entry.error());
      entries.emplace(key, std::move(*entry));
    }
  } else {
    auto flat = read_flat_entry(document);
    if (!flat) return std::unexpected(flat.error());
    manifest.flat = std::move(*flat);
  }
  // The move comes last because the `platforms` iterator and the reads above refer to the
  // document.
  manifest.document = std::move(document);
  return manifest;
}

}  // namespace kevo::update
