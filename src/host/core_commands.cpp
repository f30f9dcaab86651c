/*
 * Answers read-only page queries by looking the command up in a fixed table and running the
 * matching function on the window and context. Each function yields JSON or an error, and
 * run_core_command turns the JSON into text or hands the error on. No permission is checked here,
 * so the gate has to be asked first.
 */
#include "host/core_commands.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

#include "host/window.h"

namespace kevo::host {
namespace {

using Query = std::function<Result<nlohmann::json>(const Window&, const Context&)>;

template <class T>
Result<nlohmann::json> as_json(Result<T> value) {
  // The error is rewrapped because a Result<T> and a Result of JSON are different types; its
  // content stays the same.
  if (!value) return std::unexpected(value.error());
  return nlohmann::json(*value);
}

Result<nlohmann::json> size_json(Result<Size> size) {
  if (!size) return std::unexpected(size.error());
  // The JSON library sorts object keys, so the text has "height" before "width"; readers must go
  // by key.
  return nlohmann::json{{"width", size->width}, {"height", size->height}};
}

Result<nlohmann::json> position_json(Result<Position> position) {
  if (!position) return std::unexpected(position.error());
  return nlohmann::json{{"x", position->x}, {"y", position->y}};
}

const std::map<std::string, Query, std::less<>>& queries() {
  // Built on the first call and shared afterwards. The entries capture nothing and get the window
  // and context on each call, so the table holds no reference to either. std::less<> lets find
  // take a string_view without building a string.
  static const std::map<std::string, Query, std::less<>> table{
      {"plugin:app|name",
       [](const Window&, const Context& c) {
         return as_json(Result<std::string>(c.product_name));
       }},
      {"plugin:app|version",
       [](const Window&, const Context& c) { return as_json(Result<std::string>(c.version)); }},
      {"plugin:app|identifier",
       [](const Window&, const Context& c) { return as_json(Result<std::string>(c.identifier)); }},
      {"plugin:window|title", [](const Window& w, const Context&) { return as_json(w.title()); }},
      {"plugin:window|inner_size",
       [](const Window& w, const Context&) { return size_json(w.inner_size()); }},
      {"plugin:window|outer_position",
       [](const Window& w, const Context&) { return position_json(w.outer_position()); }},
      {"plugin:window|is_maximized",
       [](const Window& w, const Context&) { return as_json(w.is_maximized()); }},
      {"plugin:window|is_minimized",
       [](const Window& w, const Context&) { return as_json(w.is_minimized()); }},
      {"plugin:window|is_decorated",
       [](const Window& w, const Context&) { return as_json(w.is_decorated()); }},
      {"plugin:window|is_fullscreen",
       [](const Window& w, const Context&) { return as_json(w.is_fullscreen()); }},
  };
  return table;
}

}  // namespace

Result<std::string> run_core_command(std::string_view command, const Window& window,
                                     const Context& context) {
  const auto query = queries().find(command);
  if (query == queries().end()) return fail("Command " + std::string(command) + " not found");
  auto answer = query->second(window, context);
  if (!answer) return std::unexpected(answer.error());
  // A title of Notes becomes "Notes" with its quotes. dump throws on text that is not valid UTF-8,
  // so that case leaves as an exception, not as a failed Result.
  return answer->dump();
}

}  // namespace kevo::host
