/*
 * Table tests for parse_rfc3339, which turns a date-time string into its fields or an error. One
 * table lists texts that must parse, with the value expected in each field. The other lists texts
 * that must fail, with the tail of the expected error. Both drive one parameterised test body, so
 * covering a further input means adding a row rather than a new test.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "update/rfc3339.h"

namespace kevo::update {
namespace {

struct AcceptCase {
  std::string text;
  int year, month, day, hour, minute, second;
  std::uint32_t nanosecond;
  // Signed minutes east of UTC: "-08:00" is -(8 * 60) = -480 and "+05:30" is 5 * 60 + 30 = 330.
  int offset_minutes;

  friend void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.text; }
};

class Rfc3339Accepts : public testing::TestWithParam<AcceptCase> {};

TEST_P(Rfc3339Accepts, AndKeepsTheFields) {
  const auto& c = GetParam();
  const auto t = parse_rfc3339(c.text);
  // This has to be an ASSERT, because the lines below dereference t, which is only valid when it
  // holds a value.
  ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error().text;
  // The input is kept exactly as written, so the lower-case "t" and "z" rows must come back in
  // lower case although their fields equal those of the upper-case row.
  EXPECT_EQ(t->text, c.text);
  EXPECT_EQ(t->year, c.year);
  EXPECT_EQ(t->month, c.month);
  EXPECT_EQ(t->day, c.day);
  EXPECT_EQ(t->hour, c.hour);
  EXPECT_EQ(t->minute, c.minute);
  EXPECT_EQ(t->second, c.second);
  // The fraction is scaled to nine digits: ".52" becomes 520000000. Digits beyond the ninth are
  // cut off, so ".1234567891234" gives 123456789.
  EXPECT_EQ(t->nanosecond, c.nanosecond);
  EXPECT_EQ(t->offset_minutes, c.offset_minutes);
}

// Second 60 is accepted only when the time is 23:59 in UTC, whatever the local clock shows:
// 15:59:60-08:00 is 23:59:60 UTC, and 00:59:60+01:00 is 23:59:60 UTC on the day before, even where
// that day falls before year 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Rfc3339Accepts,
    testing::Values(AcceptCase{"2024-05-01T12:30:00Z", 2024, 5, 1, 12, 30, 0, 0, 0},
                    AcceptCase{"2024-05-01t12:30:00z", 2024, 5, 1, 12, 30, 0, 0, 0},
                    AcceptCase{"1985-04-12T23:20:50.52Z", 1985, 4, 12, 23, 20, 50, 520000000, 0},
                    AcceptCase{"1996-12-19T16:39:57-08:00", 1996, 12, 19, 16, 39, 57, 0, -480},
                    AcceptCase{"2024-02-29T00:00:00+05:30", 2024, 2, 29, 0, 0, 0, 0, 330},
                    AcceptCase{"2000-02-29T00:00:00Z", 2000, 2, 29, 0, 0, 0, 0, 0},
                    AcceptCase{"1990-12-31T23:59:60Z", 1990, 12, 31, 23, 59, 60, 0, 0},
                    AcceptCase{"1990-12-31T15:59:60-08:00", 1990, 12, 31, 15, 59, 60, 0, -480},
                    AcceptCase{"2024-01-01T00:00:00.1234567891234Z", 2024, 1, 1, 0, 0, 0, 123456789,
                               0},
                    AcceptCase{"2024-01-01T00:00:00-00:00", 2024, 1, 1, 0, 0, 0, 0, 0},
                    // Past the years a calendar library may cover, and a leap
                    // second written in lower case.
                    AcceptCase{"0000-02-29T00:00:00Z", 0, 2, 29, 0, 0, 0, 0, 0},
                    AcceptCase{"9999-12-31T23:59:60Z", 9999, 12, 31, 23, 59, 60, 0, 0},
                    AcceptCase{"0000-01-01T00:59:60+01:00", 0, 1, 1, 0, 59, 60, 0, 60},
                    AcceptCase{"1990-12-31t23:59:60z", 1990, 12, 31, 23, 59, 60, 0, 0}));

struct RejectCase {
  std::string text;
  std::string why;

  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.text; }
};

class Rfc3339Rejects : public testing::TestWithParam<RejectCase> {};

TEST_P(Rfc3339Rejects, WithTheReason) {
  const auto t = parse_rfc3339(GetParam().text);
  ASSERT_FALSE(t.has_value()) << GetParam().text;
  // Only the part after the fixed prefix is stored in the table. Positions count from 1: in
  // "2024-05-01 12:30:00Z" the space is the eleventh character.
  EXPECT_EQ(t.error().text, "invalid RFC 3339 date-time: " + GetParam().why);
}

// Second 61 fails the plain range check, while 60 passes it and fails the separate leap second
// rule. The year 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000 in
// the table above.
INSTANTIATE_TEST_SUITE_P(
    Table, Rfc3339Rejects,
    testing::Values(
        RejectCase{"", "input ends inside the year"},
        RejectCase{"2024-05-01", "input ends between date and time"},
        RejectCase{"2024-05-01 12:30:00Z", "expected 'T' between date and time at position 11"},
        RejectCase{"2024-5-01T12:30:00Z", "expected a digit of the month at position 7"},
        RejectCase{"2024-05-01T12:30Z", "expected ':' after the minute at position 17"},
        RejectCase{"2024-05-01T12:30:00", "time zone offset missing"},
        RejectCase{"2024-05-01T12:30:00+0100", "expected ':' inside the offset at position 23"},
        RejectCase{"2024-05-01T12:30:00.Z", "expected a digit of the fraction at position 21"},
        RejectCase{"2024-05-01T12:30:00Zjunk", "unexpected text at position 21"},
        RejectCase{"2024-05-01T12:30:00 Z", "expected 'Z' or a time zone offset at position 20"},
        RejectCase{"2024-13-01T00:00:00Z", "month out of range"},
        RejectCase{"2024-00-01T00:00:00Z", "month out of range"},
        RejectCase{"2023-02-29T00:00:00Z", "day out of range for the month"},
        RejectCase{"1900-02-29T00:00:00Z", "day out of range for the month"},
        RejectCase{"2024-04-31T00:00:00Z", "day out of range for the month"},
        RejectCase{"2024-05-01T24:00:00Z", "hour out of range"},
        RejectCase{"2024-05-01T12:60:00Z", "minute out of range"},
        RejectCase{"2024-05-01T12:30:61Z", "second out of range"},
        RejectCase{"2024-05-01T12:30:60Z", "leap second not at 23:59 UTC"},
        RejectCase{"2024-05-01T12:30:00+24:00", "offset hour out of range"},
        RejectCase{"2024-05-01T12:30:00+01:60", "offset minute out of range"}));

}  // namespace
}  // namespace kevo::update
