/*
 * Compares the version named inside a trusted comment with the version being offered. The first
 * field that starts with "version:" is taken, parsed strictly and compared; a missing field, an
 * invalid version and a different version each give their own error.
 */
#include "update/signed_version.h"

#include <optional>
#include <string>

namespace kevo::update {
namespace {

constexpr std::string_view kField = "version:";

bool is_separator(char c) {
  return c == '\t' || c == ' ';
}

// The text after "version:" of the first such field, if any.
std::optional<std::string_view> signed_version_field(std::string_view comment) {
  while (!comment.empty()) {
    // For "timestamp:5\tversion:v1.2.0" the first pass removes 11 characters; the second skips the
    // tab and returns "v1.2.0". Trailing separators yield an empty field and end the loop.
    std::size_t start = 0;
    while (start < comment.size() && is_separator(comment[start])) ++start;
    std::size_t end = start;
    while (end < comment.size() && !is_separator(comment[end])) ++end;
    const std::string_view field = comment.substr(start, end - start);
    if (field.starts_with(kField)) return field.substr(kField.size());
    comment.remove_prefix(end);
  }
  return std::nullopt;
}

}  // namespace

Result<void> require_signed_version(std::string_view trusted_comment, const Version& offered) {
  auto field = signed_version_field(trusted_comment);
  if (!field) return fail("The signed release does not name its version in its trusted comment");
  std::string_view text = *field;
  while (text.starts_with('v')) text.remove_prefix(1);
  auto signed_version = parse_version(text);
  if (!signed_version) {
    return fail("The version in the release's trusted comment is not valid: " +
                signed_version.error().text);
  }
  // Equality includes build metadata, so a signed 1.2.0+1 does not match an offered 1.2.0.
  if (*signed_version != offered) {
    return fail("The signed release is version " + signed_version->text() +
                ", but the update offered version " + offered.text());
  }
  return {};
}

}  // namespace kevo::update
