/*
 * Reads string fields from JSON objects and builds the error texts for values that are missing or
 * of the wrong type. required_string is built on optional_string, so both treat null as absent and
 * describe a wrong type in the same words.
 */
#include "update/json_fields.h"

namespace kevo::update {
namespace {

// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"abc\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  // The parser stores non-negative integers as unsigned and negative ones as signed, and both are
  // shown as "integer". The default case catches the remaining kinds, such as binary and discarded
  // values.
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return "floating point `" + value.dump() + "`";
    case Type::string: {
      // Quoted and escaped by the JSON writer so that odd bytes stay readable;
      // long texts are cut so an error message stays a message.
      constexpr std::size_t kShown = 64;
      // A text of 100 bytes is shown as its first 64 and "...". The cut may split a UTF-8
      // character, and the `replace` handler then writes a replacement character where dump would
      // otherwise throw.
      const auto& text = value.get_ref<const std::string&>();
      const nlohmann::json shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
      return "string " + shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    default:
      return "unknown value";
  }
}

}  // namespace

std::unexpected<Error> invalid_type(const nlohmann::json& value, std::string_view expected,
                                    std::string_view field) {
  std::string text =
      "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
  // An empty field name stands for the whole document, which has no field to point to.
  if (!field.empty()) text += " (field `" + std::string(field) + "`)";
  return fail(std::move(text));
}

std::unexpected<Error> missing_field(std::string_view key) {
  return fail("missing field `" + std::string(key) + "`");
}

Result<std::optional<std::string>> optional_string(const nlohmann::json& object,
                                                   std::string_view key, std::string_view field) {
  // find returns end() on a value that is not an object, so such a value looks like an absent key;
  // callers check the type first.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return invalid_type(*it, "a string", field);
  return it->get<std::string>();
}

Result<std::string> required_string(const nlohmann::json& object, std::string_view key,
                                    std::string_view field) {
  auto value = optional_string(object, key, field);
  if (!value) return std::unexpected(value.error());
  // This text names the bare key, while a type error names the full `field` path.
  if (!*value) return missing_field(key);
  return std::move(**value);
}

}  // namespace kevo::update
