/*
 * Opens a file for appending and adds one checked line per call; both steps hand a failure back as
 * a Result whose text gives the reason.
 */
#include "report_log.h"

#include <cerrno>
#include <cstring>

namespace kevo::demo {

Result<ReportLog> ReportLog::open(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    return fail("cannot open report log " + path.string() + ": " + std::strerror(errno));
  }
  return ReportLog(file);
}

Result<void> ReportLog::append(std::string_view report) {
  // At most one \n and then one \r are dropped: "a\r\n" becomes "a", while "a\n\n" keeps a break
  // and is refused below.
  if (report.ends_with('\n')) report.remove_suffix(1);
  if (report.ends_with('\r')) report.remove_suffix(1);
  if (report.empty()) return fail("empty report");
  if (report.find_first_of("\r\n") != std::string_view::npos) {
    return fail("a report is one line");
  }
  std::string line(report);
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() ||
      std::fflush(file_.get()) != 0) {
    return fail(std::string("cannot write report log: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace kevo::demo
