#pragma once
// The fuzz targets' check: a property that does not hold stops the run, and
// libFuzzer keeps the input that broke it.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace brevlin::fuzz {

inline void Over(bool podmienka) {
  if (!podmienka) std::abort();
}

// The nesting of a document (its top array or object is one level), found
// without recursion so that it holds whatever a reader let through.
template <class J> int Hlbka(const J& j) {
  int najviac = 0;
  std::vector<std::pair<const J*, int>> zasobnik{{&j, 1}};
  while (!zasobnik.empty()) {
    auto [v, h] = zasobnik.back();
    zasobnik.pop_back();
    if (!v->is_structured()) continue;
    najviac = std::max(najviac, h);
    for (const auto& x : *v) zasobnik.emplace_back(&x, h + 1);
  }
  return najviac;
}

}  // namespace brevlin::fuzz
