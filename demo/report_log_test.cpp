/*
 * Runs the report log against the real file system. One test appends to a log that already holds a
 * line and compares the whole file and the refusal texts; the other opens a path in a missing
 * folder.
 */
#include "report_log.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>

namespace kevo::demo {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReportLog, AppendsOneLinePerReportAndRefusesTheRest) {
  // The process id keeps test runs going on at the same time out of each other's file.
  const fs::path path = fs::temp_directory_path() / ("kevo-reports-" + std::to_string(getpid()));
  fs::remove(path);
  { std::ofstream(path) << "earlier run\n"; }
  auto log = ReportLog::open(path);
  ASSERT_TRUE(log.has_value()) << log.error().text;

  EXPECT_TRUE(log->append(R"({"event":"bridge","method":"next"})").has_value());
  // Seen by a reader at once, before the log is closed.
  EXPECT_EQ(read(path), "earlier run\n{\"event\":\"bridge\",\"method\":\"next\"}\n");
  EXPECT_TRUE(log->append("flag=true\r\n").has_value());

  // "\n" is empty once its break is trimmed; the last two have a break inside, which trimming the
  // end leaves in place.
  const std::pair<const char*, const char*> refused[] = {
      {"", "empty report"},
      {"\n", "empty report"},
      {"two\nlines", "a report is one line"},
      {"carriage\rreturn", "a report is one line"},
  };
  for (const auto& [report, text] : refused) {
    const auto written = log->append(report);
    ASSERT_FALSE(written.has_value()) << report;
    EXPECT_EQ(written.error().text, text);
  }
  EXPECT_EQ(read(path), "earlier run\n{\"event\":\"bridge\",\"method\":\"next\"}\nflag=true\n");
  fs::remove(path);
}

TEST(ReportLog, OpenFailureNamesTheFile) {
  const auto log = ReportLog::open("/nonexistent-folder/reports.log");
  ASSERT_FALSE(log.has_value());
  // rfind from position 0 matches only at the start, so the system's error text after the colon
  // may vary.
  EXPECT_EQ(log.error().text.rfind("cannot open report log /nonexistent-folder/reports.log: ", 0),
            0u);
}

}  // namespace
}  // namespace kevo::demo
