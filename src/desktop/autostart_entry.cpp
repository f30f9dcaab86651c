/*
 * Builds the text of the desktop entry. The command line passes through two layers: each argument
 * is quoted for `Exec` first, then the joined line is escaped as a key-file value, so a reader
 * undoes them in the opposite order.
 */
#include "desktop/autostart_entry.h"

namespace kevo::desktop {
namespace {

constexpr std::string_view reserved_characters = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view escaped_in_quotes = "\"`$\\";

}  // namespace

// For example, `/opt/a b` becomes `"/opt/a b"` and `a$b` becomes `"a\$b"`, whose backslash the
// key-file escape then doubles to give `"a\\$b"`.
std::string quote_exec_argument(std::string_view argument) {
  // An empty argument would vanish from the command line unless it is quoted.
  const bool quoted =
      argument.empty() || argument.find_first_of(reserved_characters) != std::string_view::npos;
  std::string out;
  out.reserve(argument.size() + 2);
  if (quoted) out += '"';
  for (const char c : argument) {
    // Doubled with or without quotes, since a single % starts a field code in `Exec`; `50%`
    // becomes `50%%` and stays unquoted.
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quoted && escaped_in_quotes.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

std::string escape_key_file_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (const char c = value[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      // Readers drop white space after '=', so a leading space must be spelled out.
      case ' ':
        // Only the first character needs this: ` a b` becomes `\sa b`, with the inner space kept.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string autostart_entry_content(std::string_view name, std::string_view program_path,
                                    std::span<const std::string> extra_arguments) {
  std::string exec = quote_exec_argument(program_path);
  exec += ' ';
  for (std::size_t i = 0; i < extra_arguments.size(); ++i) {
    if (i > 0) exec += ' ';
    exec += quote_exec_argument(extra_arguments[i]);
  }
  const std::string escaped_name = escape_key_file_value(name);
  std::string content = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  content += "Name=" + escaped_name + "\n";
  content += "Comment=" + escaped_name + "startup script\n";
  content += "Exec=" + escape_key_file_value(exec) + "\n";
  content += "StartupNotify=false\nTerminal=false";
  return content;
}

std::string autostart_file_name(std::string_view name) {
  return std::string(name) + ".desktop";
}

}  // namespace kevo::desktop
