#pragma once
// The fuzz targets' check: a property that does not hold stops the run, and
// libFuzzer keeps the input that broke it.
#include <cstdlib>

namespace brevlin::fuzz {

inline void Over(bool podmienka) {
  if (!podmienka) std::abort();
}

}  // namespace brevlin::fuzz
