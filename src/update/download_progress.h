#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "update/semver.h"

namespace kevo::update {

// What the progress window shows of a download: plain text and a fraction,
// so that the window itself is only widgets.
struct ProgressView {
  std::string heading;             // "Загрузка KevoMusic 1.56.0"
  std::optional<double> fraction;  // 0..1; nullopt: no length was announced
  std::string bar_text;            // "42 %", empty when the length is unknown
  std::string bytes_text;          // "Загружено 3,2 МБ из 7,5 МБ"
};

inline constexpr std::string_view kProgressTitle = "Обновление KevoMusic";
inline constexpr std::string_view kProgressCancel = "Отмена";

// "512 Б", "3,2 КБ", "12,0 МБ", "1,5 ГБ": binary units, one decimal, a
// decimal comma and a no-break space, as Russian text writes them.
[[nodiscard]] std::string byte_count_text(std::uint64_t bytes);

// Whole percent, rounded down and never above 100; a total of 0 is 100.
[[nodiscard]] int percent_of(std::uint64_t received, std::uint64_t total);

[[nodiscard]] ProgressView download_progress_view(const Version& version, std::uint64_t received,
                                                  std::optional<std::uint64_t> total);

// After the last byte, while the signature is checked and the image swapped.
[[nodiscard]] ProgressView verifying_view(const Version& version, std::uint64_t received);

// Whether a new view is worth a trip to the main thread: the percentage
// moved, or `interval` passed since the last one shown. The first is
// always shown.
class ProgressPacing {
 public:
  explicit ProgressPacing(std::chrono::milliseconds interval = std::chrono::milliseconds(100))
      : interval_(interval) {}
  [[nodiscard]] bool due(const ProgressView& view, std::chrono::steady_clock::time_point now);

 private:
  std::chrono::milliseconds interval_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  std::string last_bar_;
};

}  // namespace kevo::update
