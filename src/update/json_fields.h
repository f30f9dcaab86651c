#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace kevo::update {

// Reading typed fields out of JSON objects with texts that say what was
// wrong and where: "missing field `version`", or
// "invalid type: integer `5`, expected a string (field `notes`)".

[[nodiscard]] std::unexpected<Error> invalid_type(const nlohmann::json& value,
                                                  std::string_view expected,
                                                  std::string_view field);

[[nodiscard]] std::unexpected<Error> missing_field(std::string_view key);

// A key that is absent or null gives nullopt; any other non-string value fails.
// `field` names the value in error texts (e.g. "platforms.linux-x86_64.url").
[[nodiscard]] Result<std::optional<std::string>> optional_string(const nlohmann::json& object,
                                                                 std::string_view key,
                                                                 std::string_view field);

// Like optional_string, but an absent or null key is "missing field `key`".
[[nodiscard]] Result<std::string> required_string(const nlohmann::json& object,
                                                  std::string_view key, std::string_view field);

}  // namespace kevo::update
