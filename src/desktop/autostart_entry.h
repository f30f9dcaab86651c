#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kevo::desktop {

// One argument of an `Exec` value, quoted by the Desktop Entry Specification's rules: an argument
// holding a reserved character (space, tab, newline, " ' \ > < ~ | & ; $ * ? # ( ) or a backtick)
// goes in double quotes with ", backtick, $ and \ escaped by a backslash; a literal % becomes %%.
// The key-file string escape (escape_key_file_value) still applies on top.
[[nodiscard]] std::string quote_exec_argument(std::string_view argument);

// The key-file escape of a string value: backslash doubled, newline, tab and carriage return as
// \n, \t and \r, and a leading space as \s, so the value reads back as it was written.
[[nodiscard]] std::string escape_key_file_value(std::string_view value);

// The launch-at-login desktop entry: eight lines joined by line feeds, no line feed after the last.
// With no extra arguments the `Exec` line ends with the single space after the program path.
[[nodiscard]] std::string autostart_entry_content(std::string_view name,
                                                  std::string_view program_path,
                                                  std::span<const std::string> extra_arguments);

// The entry's file name: the name followed by ".desktop".
[[nodiscard]] std::string autostart_file_name(std::string_view name);

}  // namespace kevo::desktop
