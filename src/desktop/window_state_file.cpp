/*
 * Turns window records into JSON text and back, and moves that text between memory and a file of
 * limited size. Reading passes the file's bytes to parse_window_state, where an event reader
 * checks each rule and builds the records; saving serialises them, checks the size and hands the
 * text to replace_file. One table of keys drives both directions, so a key added to it is written
 * from then on and also required, and files without it are refused.
 */
#include "desktop/window_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <variant>

#include "desktop/file_error.h"
#include "desktop/replace_file.h"
#include "system/unique_fd.h"
#include "system/user_directories.h"

namespace kevo::desktop {
namespace {

using Member =
    std::variant<std::uint32_t WindowRecord::*, std::int32_t WindowRecord::*, bool WindowRecord::*>;

// Ties a JSON key to the record member it fills. The member's type decides which values the reader
// accepts and in which range.
struct Field {
  std::string_view key;
  Member member;
};

// The ten keys in the order the file lists them.
constexpr std::array<Field, 10> fields{{
    {"width", &WindowRecord::width},
    {"height", &WindowRecord::height},
    {"x", &WindowRecord::x},
    {"y", &WindowRecord::y},
    {"prev_x", &WindowRecord::prev_x},
    {"prev_y", &WindowRecord::prev_y},
    {"maximized", &WindowRecord::maximized},
    {"visible", &WindowRecord::visible},
    {"decorated", &WindowRecord::decorated},
    {"fullscreen", &WindowRecord::fullscreen},
}};

// One past the last index, standing for a key that is not in the table. It must never be used to
// index fields.
constexpr std::size_t no_field = fields.size();

std::size_t field_index(std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  return no_field;
}

// The default reader keeps the last of two equal keys and has no notion of the record's types,
// so the file is read event by event and every rule is checked where it applies.
class RecordsReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Moves the records out, so call it once, after a parse that succeeded.
  WindowRecords take_records() { return std::move(records_); }
  const std::string& error() const { return error_; }

  bool null() override { return scalar("null"); }
  bool boolean(bool value) override {
    if (!in_known_field()) return scalar("a boolean");
    auto* member = std::get_if<bool WindowRecord::*>(&fields[field_].member);
    if (member == nullptr) return wrong_type("a boolean");
    record_.*(*member) = value;
    return mark_read();
  }
  bool number_integer(number_integer_t value) override { return integer(value); }
  bool number_unsigned(number_unsigned_t value) override {
    // Keeps the cast below from wrapping: 18446744073709551615 would turn into -1, which a signed
    // key such as x would accept.
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return in_known_field() ? out_of_range() : scalar("a number");
    }
    return integer(static_cast<std::int64_t>(value));
  }
  // The parser reports 800.0 as a float, so it is refused for width even though its value is
  // whole. Integers too large for 64 bits arrive here as well.
  bool number_float(number_float_t, const string_t&) override { return scalar("a fraction"); }
  bool string(string_t&) override { return scalar("a string"); }
  bool binary(binary_t&) override { return scalar("binary data"); }

  bool start_object(std::size_t) override {
    // Inside an ignored value only the depth is counted. For an unknown key holding {"a": [1]} it
    // goes to 1 at the brace, 2 at the bracket, back to 1 and then 0, where the record's own keys
    // count again.
    if (skip_depth_ > 0) return ++skip_depth_, true;
    switch (level_) {
      case Level::top:
        level_ = Level::labels;
        return true;
      case Level::labels:
        level_ = Level::record;
        // Without this reset, keys read for the previous window would pass the completeness check
        // for this one. field_ needs none, since a key always comes before its value.
        record_ = {};
        read_.reset();
        seen_keys_.clear();
        return true;
      case Level::record:
        if (in_known_field()) return wrong_type("an object");
        skip_depth_ = 1;
        return true;
      case Level::done:
        break;
    }
    return reject("more than one JSON value");
  }
  bool end_object() override {
    if (skip_depth_ > 0) return --skip_depth_, true;
    if (level_ == Level::labels) {
      level_ = Level::done;
      return true;
    }
    // Each key of the table is required, so an empty record is refused with 'width' named as the
    // first one missing.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!read_.test(i)) {
        return reject("the record '" + label_ + "' has no key '" + std::string(fields[i].key) +
                      "'");
      }
    }
    records_.emplace(label_, record_);
    level_ = Level::labels;
    return true;
  }
  bool start_array(std::size_t) override {
    if (skip_depth_ > 0) return ++skip_depth_, true;
    if (level_ != Level::record) return scalar("an array");
    if (in_known_field()) return wrong_type("an array");
    skip_depth_ = 1;
    return true;
  }
  // An array is let in only as, or inside, an ignored value, so the depth is at least 1 here and
  // cannot wrap below zero.
  bool end_array() override {
    --skip_depth_;
    return true;
  }
  bool key(string_t& key) override {
    // Keys within an ignored value must not touch field_ or seen_keys_, which belong to the record
    // around it.
    if (skip_depth_ > 0) return true;
    if (level_ == Level::labels) {
      if (records_.contains(key)) return reject("the label '" + key + "' is given twice");
      label_ = key;
      return true;
    }
    // Unknown keys are entered too, so giving one of them twice also fails the file.
    if (!seen_keys_.insert(key).second) {
      return reject("the record '" + label_ + "' gives the key '" + key + "' twice");
    }
    field_ = field_index(key);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    if (error_.empty()) {
      error_ = "not valid JSON at byte " + std::to_string(position) + " (" + ex.what() + ")";
    }
    return false;
  }

 private:
  enum class Level { top, labels, record, done };

  // Has to hold before fields[field_] is read, because field_ may be no_field.
  bool in_known_field() const {
    return level_ == Level::record && skip_depth_ == 0 && field_ != no_field;
  }

  // A value that no record key accepts; fine inside an ignored key, an error anywhere else.
  bool scalar(std::string_view what) {
    if (skip_depth_ > 0 || (level_ == Level::record && field_ == no_field)) return true;
    if (level_ == Level::record) return wrong_type(what);
    if (level_ == Level::labels) {
      return reject("the value of '" + label_ + "' is " + std::string(what) +
                    ", not a window record");
    }
    return reject("the file holds " + std::string(what) + ", not an object of window records");
  }

  bool integer(std::int64_t value) {
    if (!in_known_field()) return scalar("a number");
    const Member& member = fields[field_].member;
    if (auto* u32 = std::get_if<std::uint32_t WindowRecord::*>(&member)) {
      // The comparison is made in 64 bits, so the limit is exact: 4294967295 is accepted, while
      // 4294967296 is refused instead of wrapping to 0.
      if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) return out_of_range();
      record_.*(*u32) = static_cast<std::uint32_t>(value);
    } else if (auto* i32 = std::get_if<std::int32_t WindowRecord::*>(&member)) {
      if (value < std::numeric_limits<std::int32_t>::min() ||
          value > std::numeric_limits<std::int32_t>::max()) {
        return out_of_range();
      }
      record_.*(*i32) = static_cast<std::int32_t>(value);
    } else {
      return wrong_type("a number");
    }
    return mark_read();
  }

  bool mark_read() {
    read_.set(field_);
    return true;
  }
  bool wrong_type(std::string_view what) {
    return reject("the key '" + std::string(fields[field_].key) + "' of '" + label_ + "' holds " +
                  std::string(what));
  }
  bool out_of_range() {
    return reject("the key '" + std::string(fields[field_].key) + "' of '" + label_ +
                  "' is out of range");
  }
  // Returning false makes the parser stop at this event, so the stored text describes the first
  // broken rule.
  bool reject(std::string text) {
    error_ = std::move(text);
    return false;
  }

  Level level_ = Level::top;
  std::size_t skip_depth_ = 0;  // nesting inside the value of an ignored key
  std::string label_;
  WindowRecord record_;
  std::bitset<fields.size()> read_;
  std::set<std::string, std::less<>> seen_keys_;
  std::size_t field_ = no_field;
  WindowRecords records_;
  std::string error_;
};

std::unexpected<Error> too_large(const std::filesystem::path& file) {
  return fail("'" + file.string() + "' is too large to be a window-state file");
}

}  // namespace

// An object without labels gives an empty set of records, while empty text is an error.
Result<WindowRecords> parse_window_state(std::string_view text) {
  RecordsReader reader;
  // Strict: the input must end after the object, white space aside.
  const bool parsed = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
                                                /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed) return fail("window state: " + reader.error());
  return reader.take_records();
}

std::string serialize_window_state(const WindowRecords& records) {
  // The ordered type keeps keys as inserted, so each record follows the table's order; the plain
  // json type would sort them by name.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, record] : records) {
    // This reference holds only for this round: adding the next label may move the entries already
    // stored.
    nlohmann::ordered_json& out = document[label];
    out = nlohmann::ordered_json::object();
    for (const Field& field : fields) {
      std::visit([&](auto member) { out[std::string(field.key)] = record.*member; }, field.member);
    }
  }
  // Labels are ours and valid UTF-8; replacing bad bytes keeps a stray one from throwing.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<WindowRecords> read_window_state_file(const std::filesystem::path& file) {
  // Without O_NONBLOCK, opening a FIFO placed at the path waits for a writer for ever, on the
  // main thread of a process that already owns the single-instance name.
  const system::UniqueFd input(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // A missing file ends here as an error too, not as an empty set of records.
  if (input.get() < 0) return file_error("open", file, errno);
  struct stat status {};
  if (::fstat(input.get(), &status) != 0) return file_error("inspect", file, errno);
  // Opening a folder for reading succeeds, so this is what turns it away. The check uses the
  // descriptor, so it concerns the very file that is read below.
  if (!S_ISREG(status.st_mode)) return fail("'" + file.string() + "' is not a regular file");
  if (static_cast<std::uintmax_t>(status.st_size) > largest_window_state_file) {
    return too_large(file);
  }
  std::string text;
  std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
    // A signal arrived before any byte was read; nothing is lost by asking again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return file_error("read", file, errno);
    if (got == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
    // The file may grow while it is read.
    if (text.size() > largest_window_state_file) return too_large(file);
  }
  return parse_window_state(text);
}

Result<> save_window_state_file(const std::filesystem::path& file, const WindowRecords& records) {
  std::error_code error;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return file_error("create the folder", file.parent_path(), error);
  }
  const std::string text = serialize_window_state(records);
  // The next start would refuse it and forget every window, so it is not written at all.
  if (text.size() > largest_window_state_file) return too_large(file);
  return replace_file(file, text);
}

WindowRecords records_that_fit(WindowRecords records,
                               const std::function<bool(std::string_view)>& keep) {
  if (serialize_window_state(records).size() <= largest_window_state_file) return records;
  // Drops every record that keep refuses, not just enough of them to fit. The result is not
  // measured again, so save_window_state_file may still find it too large.
  std::erase_if(records, [&keep](const auto& entry) { return !keep(entry.first); });
  return records;
}

Result<std::filesystem::path> window_state_file_path(const char* xdg_config_home, const char* home,
                                                     std::string_view identifier,
                                                     std::string_view file_name) {
  auto base = system::config_home_directory(xdg_config_home, home);
  if (!base) return std::unexpected(base.error());
  // Both parts must be relative: an absolute one would replace everything to its left.
  return *base / identifier / file_name;
}

Result<std::filesystem::path> window_state_file_path_from_environment(std::string_view identifier,
                                                                      std::string_view file_name) {
  // getenv gives null for a variable that is not set, and that null is passed on as it is.
  return window_state_file_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), identifier,
                                file_name);
}

}  // namespace kevo::desktop
