#pragma once
// Timing helpers shared by the benchmark programs.

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace brevlin::bench {

using Hodiny = std::chrono::steady_clock;

inline double Ms(Hodiny::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median of the measured values; 0 for none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A benchmark that cannot measure says why, under its own name, and stops.
[[noreturn]] inline void Zlyhaj(const std::string& s) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, s.c_str());
  std::exit(1);
}

}  // namespace brevlin::bench
