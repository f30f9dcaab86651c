#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kevo::desktop {

// One remembered property of a window; the values are the bits of the state flags.
enum class StateFlag : std::uint32_t {
  size = 1,          // inner (client-area) width and height
  position = 2,      // outer (frame) position
  maximized = 4,     // maximised state
  visible = 8,       // visibility
  decorations = 16,  // window decorations
  fullscreen = 32,   // full-screen state
};

// The set of remembered properties, a 32-bit unsigned bit set.
class StateFlags {
 public:
  constexpr StateFlags() = default;
  constexpr explicit StateFlags(std::uint32_t bits) : bits_(bits) {}
  constexpr StateFlags(std::initializer_list<StateFlag> flags) {
    for (const StateFlag flag : flags) bits_ |= static_cast<std::uint32_t>(flag);
  }
  [[nodiscard]] constexpr bool has(StateFlag flag) const {
    return (bits_ & static_cast<std::uint32_t>(flag)) != 0;
  }
  [[nodiscard]] constexpr std::uint32_t bits() const { return bits_; }

 private:
  std::uint32_t bits_ = 0;
};

// What one window label remembers. Sizes and positions are physical pixels; positions are
// desktop coordinates of the frame's top-left corner.
struct WindowRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x before the most recent move
  std::int32_t prev_y = 0;  // y before the most recent move
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowRecord&) const = default;
  // A record equal to the default one counts as no saved state.
  [[nodiscard]] bool is_default() const { return *this == WindowRecord{}; }
};

// Records by window label.
using WindowRecords = std::map<std::string, WindowRecord, std::less<>>;

inline constexpr std::string_view window_state_file_name = ".window-state.json";

// The file is a few hundred bytes; a much larger one is not ours. The reader refuses a file
// larger than this, and the writer never writes one.
inline constexpr std::size_t largest_window_state_file = 4u << 20;

// Reads the file's text strictly: one JSON object of records; every record needs all ten keys,
// a key given twice is an error, numbers must fit their type, and only white space may follow
// the object. Keys other than the ten are ignored. Any fault fails the whole file, so a damaged
// record never mixes with good ones.
[[nodiscard]] Result<WindowRecords> parse_window_state(std::string_view text);

// The file's text: two-space indentation, one member per line, keys in record order, no line
// feed after the closing brace; `{}` when there are no records.
[[nodiscard]] std::string serialize_window_state(const WindowRecords& records);

// Fails for anything but a regular file (a FIFO, a device, a folder), without waiting on it,
// and for a file larger than largest_window_state_file.
[[nodiscard]] Result<WindowRecords> read_window_state_file(const std::filesystem::path& file);

// Creates the file's folder and its parents when missing (0777 less the umask), then replaces
// the file whole: a failed save leaves the previous file as it was. Records whose text would be
// larger than largest_window_state_file are refused and nothing is written.
[[nodiscard]] Result<> save_window_state_file(const std::filesystem::path& file,
                                              const WindowRecords& records);

// `records` when their text fits in largest_window_state_file; otherwise only the records whose
// label `keep` accepts (the windows of this run), so that the most recent state still reaches
// the next start.
[[nodiscard]] WindowRecords records_that_fit(WindowRecords records,
                                             const std::function<bool(std::string_view)>& keep);

// `<config>/<identifier>/<file name>`, where <config> is `xdg_config_home` (the value of
// XDG_CONFIG_HOME, null when unset) when it is an absolute path, otherwise `.config` in the home
// folder (HOME, else the user database).
[[nodiscard]] Result<std::filesystem::path> window_state_file_path(
    const char* xdg_config_home, const char* home, std::string_view identifier,
    std::string_view file_name = window_state_file_name);

// The same, reading XDG_CONFIG_HOME and HOME from the process environment.
[[nodiscard]] Result<std::filesystem::path> window_state_file_path_from_environment(
    std::string_view identifier, std::string_view file_name = window_state_file_name);

}  // namespace kevo::desktop
