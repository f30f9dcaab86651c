/*
 * Turns the byte counts of a download into the Russian text and the fraction a progress window
 * shows, and decides when a new view is worth showing. The view builders combine byte_count_text
 * and percent_of into a ProgressView. ProgressPacing then compares the bar text of successive
 * views, so its decision follows the rounded percentage and not the bytes.
 */
#include "update/download_progress.h"

#include <algorithm>
#include <array>

namespace kevo::update {
namespace {

constexpr std::string_view kNoBreakSpace = "\u00a0";

}  // namespace

std::string byte_count_text(std::uint64_t bytes) {
  constexpr std::array<std::string_view, 4> kUnits = {"Б", "КБ", "МБ", "ГБ"};
  if (bytes < 1024) return std::to_string(bytes) + std::string(kNoBreakSpace) + "Б";
  std::size_t unit = 0;
  std::uint64_t scale = 1;
  // Stops at ГБ, so larger counts stay in that unit: 2 TiB reads "2048,0 ГБ". For 1536 bytes one
  // step gives scale 1024, then 15 tenths and "1,5 КБ".
  while (unit + 1 < kUnits.size() && bytes >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  // Tenths, rounded down so that 1023.99 KiB never reads as "1024,0 КБ".
  const std::uint64_t tenths = bytes * 10 / scale;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) +
         std::string(kNoBreakSpace) + std::string(kUnits[unit]);
}

int percent_of(std::uint64_t received, std::uint64_t total) {
  if (total == 0 || received >= total) return 100;
  if (received <= UINT64_MAX / 100) return static_cast<int>(received * 100 / total);
  // Figures no release reaches, still without overflow; short of the total
  // it is never 100.
  const auto percent = static_cast<int>(static_cast<long double>(received) * 100 / total);
  return std::min(percent, 99);
}

ProgressView download_progress_view(const Version& version, std::uint64_t received,
                                    std::optional<std::uint64_t> total) {
  ProgressView view;
  view.heading = "Загрузка KevoMusic " + version.text();
  view.bytes_text = "Загружено " + byte_count_text(received);
  if (total) {
    const int percent = percent_of(received, *total);
    // Taken from the rounded percent, so the bar and its label agree.
    view.fraction = percent / 100.0;
    view.bar_text = std::to_string(percent) + std::string(kNoBreakSpace) + "%";
    view.bytes_text += " из " + byte_count_text(*total);
  }
  return view;
}

ProgressView verifying_view(const Version& version, std::uint64_t received) {
  return ProgressView{
      .heading = "Проверка KevoMusic " + version.text(),
      .fraction = 1.0,
      .bar_text = "100" + std::string(kNoBreakSpace) + "%",
      .bytes_text = "Загружено " + byte_count_text(received),
  };
}

bool ProgressPacing::due(const ProgressView& view, std::chrono::steady_clock::time_point now) {
  const bool moved = view.bar_text != last_bar_;
  // A refused view leaves last_ and last_bar_ alone, so the interval runs from the last accepted
  // one.
  if (last_ && !moved && now - *last_ < interval_) return false;
  last_ = now;
  last_bar_ = view.bar_text;
  return true;
}

}  // namespace kevo::update
