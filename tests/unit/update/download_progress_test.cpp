/*
 * Checks the texts and numbers shown while an update downloads, and how often they are refreshed.
 * Byte counts and percentages are tested on their own first, then together in the view built from
 * a version, the bytes received and an optional total. The last test feeds such views to the
 * pacing object, which remembers what it last let through, so the order of its calls matters.
 */
#include "update/download_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kevo::update {
namespace {

using namespace std::chrono_literals;

struct BytesCase {
  std::uint64_t bytes;
  std::string text;
};

// Figures and units are joined by a no-break space (\u00a0), so that a
// line never breaks between them.
TEST(ByteCountText, UsesBinaryUnitsOneDecimalAndADecimalComma) {
  // The largest unit is ГБ, so 5000 of them are not converted further. The row before it is 7 *
  // 2^30 + 512 * 2^20 bytes, which is 7.5 units of 2^30.
  const BytesCase cases[] = {
      {0, "0\u00a0Б"},
      {1023, "1023\u00a0Б"},
      {1024, "1,0\u00a0КБ"},
      {1536, "1,5\u00a0КБ"},
      // Rounded down: never "1024,0\u00a0КБ" for what is not yet a mebibyte.
      {1024 * 1024 - 1, "1023,9\u00a0КБ"},
      {1024 * 1024, "1,0\u00a0МБ"},
      {std::uint64_t{7} << 30 | std::uint64_t{512} << 20, "7,5\u00a0ГБ"},
      {std::uint64_t{5000} << 30, "5000,0\u00a0ГБ"},
  };
  for (const auto& c : cases) EXPECT_EQ(byte_count_text(c.bytes), c.text) << c.bytes;
}

TEST(PercentOf, IsRoundedDownAndNeverAboveAHundred) {
  EXPECT_EQ(percent_of(0, 200), 0);
  EXPECT_EQ(percent_of(199, 200), 99) << "99.5\u00a0% is not done";
  EXPECT_EQ(percent_of(200, 200), 100);
  EXPECT_EQ(percent_of(300, 200), 100) << "a host sending more than announced";
  // An empty download counts as complete; dividing by the total would fail here.
  EXPECT_EQ(percent_of(0, 0), 100);
  // Multiplying the received bytes by 100 in 64 bits would wrap around for this input.
  EXPECT_EQ(percent_of(UINT64_MAX - 1, UINT64_MAX), 99) << "no overflow in the product";
}

struct ViewCase {
  std::string name;
  std::uint64_t received;
  std::optional<std::uint64_t> total;
  // Empty exactly when the total is unknown, in which case bar_text is empty too. Comparing
  // doubles for equality works because 0.0, 0.5 and 1.0 are exactly representable.
  std::optional<double> fraction;
  std::string bar_text;
  std::string bytes_text;

  friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
};

class ProgressViewTable : public testing::TestWithParam<ViewCase> {};

TEST_P(ProgressViewTable, ShowsVersionPercentageAndBytes) {
  const auto& c = GetParam();
  const auto view = download_progress_view(*parse_version("1.56.0"), c.received, c.total);
  EXPECT_EQ(view.heading, "Загрузка KevoMusic 1.56.0");
  EXPECT_EQ(view.fraction, c.fraction);
  EXPECT_EQ(view.bar_text, c.bar_text);
  EXPECT_EQ(view.bytes_text, c.bytes_text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressViewTable,
    testing::Values(ViewCase{"Start", 0, 8 << 20, 0.0, "0\u00a0%",
                             "Загружено 0\u00a0Б из 8,0\u00a0МБ"},
                    ViewCase{"Halfway", 4 << 20, 8 << 20, 0.5, "50\u00a0%",
                             "Загружено 4,0\u00a0МБ из 8,0\u00a0МБ"},
                    ViewCase{"Done", 8 << 20, 8 << 20, 1.0, "100\u00a0%",
                             "Загружено 8,0\u00a0МБ из 8,0\u00a0МБ"},
                    // No Content-Length: the bar pulses and only the bytes so far show.
                    ViewCase{"NoLengthAnnounced", 3 << 20, std::nullopt, std::nullopt, "",
                             "Загружено 3,0\u00a0МБ"}),
    [](const auto& info) { return info.param.name; });

TEST(ProgressPacing, ShowsEveryNewPercentageButRepeatsOnlyAfterTheInterval) {
  ProgressPacing pacing(100ms);
  const auto version = *parse_version("1.56.0");
  // Times are passed in rather than read from the clock, so the test needs no sleeping and cannot
  // fail on a slow machine.
  const auto t0 = std::chrono::steady_clock::time_point{};
  EXPECT_TRUE(pacing.due(download_progress_view(version, 0, 1000), t0)) << "the first";
  // 5 of 1000 is 0.5 %, rounded down to the 0 % already shown, and only 10 ms have passed.
  EXPECT_FALSE(pacing.due(download_progress_view(version, 5, 1000), t0 + 10ms)) << "still 0\u00a0%";
  // A new percentage is let through at once, without waiting for the interval.
  EXPECT_TRUE(pacing.due(download_progress_view(version, 10, 1000), t0 + 20ms)) << "1\u00a0%";
  // 11 of 1000 is still 1 %, but 110 ms have passed since the last view that was let through at 20
  // ms, more than the 100 ms interval.
  EXPECT_TRUE(pacing.due(download_progress_view(version, 11, 1000), t0 + 130ms))
      << "the bytes moved on and the interval passed";
  // Without a length the percentage never moves; the interval alone paces.
  EXPECT_FALSE(pacing.due(download_progress_view(version, 100, std::nullopt), t0 + 131ms) &&
               pacing.due(download_progress_view(version, 200, std::nullopt), t0 + 140ms));
}

}  // namespace
}  // namespace kevo::update
