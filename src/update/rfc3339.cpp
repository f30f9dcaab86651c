/*
 * Turns a date-time text into fields in two passes: a left-to-right read of the grammar, then a
 * check of the calendar and clock ranges. Both passes report into one cursor, which keeps the
 * first problem, so the field reads need no check after each one. The second pass runs only when
 * the first held, because the leap-second test rewrites the text at fixed offsets. On failure the
 * half-filled fields are dropped and only the problem text goes out.
 */
#include "update/rfc3339.h"

#include <glib.h>

#include <optional>
#include <string>

namespace kevo::update {
namespace {

// GLib's calendar covers the years 1 to 9999 and RFC 3339 also allows 0000;
// the Gregorian calendar repeats every 400 years, so a year from 2000 on
// stands in.
int calendar_year(int year) {
  // The remainder keeps the leap-year pattern: 1900 becomes 2300, not a leap year, and 0000
  // becomes 2000, which is one.
  return 2000 + year % 400;
}

// Leap seconds are inserted at the end of a UTC day only. GLib knows none,
// so the second before is placed, after the pattern check has taken the
// text's lower-case `t` and `z`, which GLib refuses.
bool ends_utc_day(const std::string_view text, int year) {
  // The offsets below hold because the grammar up to the seconds has fixed widths and
  // calendar_year yields four digits. 2016-12-31T18:59:60-05:00 is tried as 18:59:59-05:00, which
  // is 23:59 UTC and passes.
  std::string second_before(text);
  second_before.replace(0, 4, std::to_string(calendar_year(year)));
  second_before[10] = 'T';
  second_before.replace(17, 2, "59");
  if (second_before.back() == 'z') second_before.back() = 'Z';
  g_autoptr(GDateTime) local = g_date_time_new_from_iso8601(second_before.c_str(), nullptr);
  if (local == nullptr) return false;
  g_autoptr(GDateTime) utc = g_date_time_to_utc(local);
  return g_date_time_get_hour(utc) == 23 && g_date_time_get_minute(utc) == 59;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// " at position N", 1-based.
std::string at(std::size_t index) {
  return " at position " + std::to_string(index + 1);
}

// Reads left to right and keeps the first problem; once one is recorded,
// every further read is a no-op, so the grammar reads as a straight sequence.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Returns the digits read so far when it stops at a problem, so the value counts only while ok()
  // holds.
  int digits(int count, const char* field) {
    int value = 0;
    for (int i = 0; i < count && ok(); ++i) {
      if (at_end()) {
        problem(std::string("input ends inside the ") + field);
      } else if (!is_digit(text_[pos_])) {
        problem(std::string("expected a digit of the ") + field + at(pos_));
      } else {
        value = value * 10 + (text_[pos_++] - '0');
      }
    }
    return value;
  }

  void expect(char c, char alternative, const char* where) {
    if (!ok()) return;
    if (!at_end() && (text_[pos_] == c || text_[pos_] == alternative)) {
      ++pos_;
    } else if (at_end()) {
      problem(std::string("input ends ") + where);
    } else {
      problem(std::string("expected '") + c + "' " + where + at(pos_));
    }
  }

  // A mismatch is not a problem here, which lets callers try optional characters in turn.
  bool consume(char c) {
    if (ok() && !at_end() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void problem(std::string why) {
    if (ok()) error_ = std::move(why);
  }

  bool ok() const { return !error_; }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  std::size_t position() const { return pos_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<std::string> error_;
};

void read_fraction(Cursor& c, PublicationTime& t) {
  const std::size_t first = c.position();
  // The first digit weighs 100,000,000 ns, so .25 gives 200,000,000 + 50,000,000. After nine
  // digits the scale is 0 and further ones are read without effect.
  std::uint32_t scale = 100'000'000;
  while (is_digit(c.peek())) {
    t.nanosecond += static_cast<std::uint32_t>(c.peek() - '0') * scale;
    scale /= 10;
    c.consume(c.peek());
  }
  if (c.position() == first) {
    c.problem("expected a digit of the fraction" + at(first));
  }
}

void read_offset(Cursor& c, PublicationTime& t) {
  if (c.consume('Z') || c.consume('z')) return;
  const int sign = c.consume('-') ? -1 : c.consume('+') ? 1 : 0;
  if (sign == 0) {
    if (c.at_end()) {
      c.problem("time zone offset missing");
    } else {
      c.problem("expected 'Z' or a time zone offset" + at(c.position()));
    }
    return;
  }
  const int hours = c.digits(2, "offset hour");
  c.expect(':', ':', "inside the offset");
  const int minutes = c.digits(2, "offset minute");
  if (hours > 23) c.problem("offset hour out of range");
  if (minutes > 59) c.problem("offset minute out of range");
  // The sign covers the minutes too: -05:30 gives -(5 * 60 + 30) = -330.
  t.offset_minutes = sign * (hours * 60 + minutes);
}

void check_ranges(Cursor& c, const PublicationTime& t) {
  // The month comes first, or a bad month would be reported as a bad day.
  if (t.month < 1 || t.month > 12) return c.problem("month out of range");
  if (!g_date_valid_dmy(static_cast<GDateDay>(t.day), static_cast<GDateMonth>(t.month),
                        static_cast<GDateYear>(calendar_year(t.year)))) {
    return c.problem("day out of range for the month");
  }
  if (t.hour > 23) return c.problem("hour out of range");
  if (t.minute > 59) return c.problem("minute out of range");
  if (t.second > 60) return c.problem("second out of range");
  if (t.second == 60 && !ends_utc_day(t.text, t.year)) c.problem("leap second not at 23:59 UTC");
}

}  // namespace

Result<PublicationTime> parse_rfc3339(std::string_view text) {
  Cursor c(text);
  PublicationTime t;
  t.text = std::string(text);
  t.year = c.digits(4, "year");
  c.expect('-', '-', "after the year");
  t.month = c.digits(2, "month");
  c.expect('-', '-', "after the month");
  t.day = c.digits(2, "day");
  c.expect('T', 't', "between date and time");
  t.hour = c.digits(2, "hour");
  c.expect(':', ':', "after the hour");
  t.minute = c.digits(2, "minute");
  c.expect(':', ':', "after the minute");
  t.second = c.digits(2, "second");
  if (c.consume('.')) read_fraction(c, t);
  if (c.ok()) read_offset(c, t);
  if (c.ok() && !c.at_end()) {
    c.problem("unexpected text" + at(c.position()));
  }
  // Offset ranges were checked while reading, so in a text with month 13 and offset +24:00 the
  // offset is the problem reported.
  if (c.ok()) check_ranges(c, t);
  if (!c.ok()) return fail("invalid RFC 3339 date-time: " + *c.error());
  return t;
}

}  // namespace kevo::update
