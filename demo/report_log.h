#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kevo::demo {

// The file that test pages report to: each report becomes one line, written
// and flushed at once so that a test reading the file sees it immediately.
class ReportLog {
 public:
  [[nodiscard]] static Result<ReportLog> open(const std::filesystem::path& path);

  // Accepts one line of text (a single trailing line break is allowed).
  // Anything else is refused with the reason, and nothing is written.
  [[nodiscard]] Result<void> append(std::string_view report);

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit ReportLog(std::FILE* file) : file_(file) {}
  std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace kevo::demo
