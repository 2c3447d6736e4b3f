// Timing with QueryPerformanceCounter and the statistics the Wine benchmarks
// print: every figure is a median over many runs, with the 10th and 90th
// percentiles beside it, since a Wine process shares the machine with its
// server and each call into the server varies.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace klbench {

inline long long Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

inline double TicksToMicroseconds(long long ticks) {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  return static_cast<double>(ticks) * 1e6 / frequency;
}

class TSamples {
 public:
  void Add(double value) { values_.push_back(value); }
  void AddAll(const TSamples& other) { values_.insert(values_.end(), other.values_.begin(), other.values_.end()); }
  std::size_t Count() const { return values_.size(); }

  // The value below which the fraction q of the samples lie (nearest rank).
  double Quantile(double q) const {
    if (values_.empty()) return -1;
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    std::size_t at = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[at];
  }
  double Median() const { return Quantile(0.5); }

 private:
  std::vector<double> values_;
};

// "  label ......  median unit  (p10 to p90, n runs)"
inline void PrintFigure(const char* label, const TSamples& s, const char* unit, double scale = 1) {
  std::printf("  %-62s %9.2f %-3s (%.2f to %.2f, %zu runs)\n", label, s.Median() * scale, unit,
              s.Quantile(0.1) * scale, s.Quantile(0.9) * scale, s.Count());
}

inline void PrintValue(const char* label, double value, const char* unit) {
  std::printf("  %-62s %9.2f %s\n", label, value, unit);
}

}  // namespace klbench
