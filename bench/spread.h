/*
 * Reduces a set of samples to its count and order statistics, and formats these and a pass or fail
 * mark as text for printing.
 */
#pragma once

// n and the spread of a set of samples, as every benchmark prints them.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kevo::bench {

struct Spread {
  std::size_t n = 0;
  double min = 0, median = 0, p95 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles.
inline Spread spread_of(std::vector<double> v) {
  Spread s;
  s.n = v.size();
  // With no samples all figures stay 0, so only n tells this from real zeros; front() and back()
  // below need an element.
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto rank = [&](double p) {
    // Adding just under 1 before truncating rounds up: 5 samples at p 0.5 give 3.499999, rank 3,
    // v[2].
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
    return v[std::clamp<std::size_t>(i, 1, v.size()) - 1];
  };
  s.min = v.front();
  s.median = rank(0.5);
  s.p95 = rank(0.95);
  s.p99 = rank(0.99);
  s.max = v.back();
  return s;
}

inline std::string describe(const Spread& s, const char* unit, int decimals = 0) {
  char text[160];
  std::snprintf(text, sizeof text, "n=%zu min %.*f / median %.*f / max %.*f %s", s.n, decimals,
                s.min, decimals, s.median, decimals, s.max, unit);
  return text;
}

inline const char* mark(bool met) {
  return met ? "\u2713" : "\u2717";
}

}  // namespace kevo::bench
