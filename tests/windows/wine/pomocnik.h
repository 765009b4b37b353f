#pragma once
// Where the tests find the small programs built beside them.

#include <string>

#include "windows/platforma.h"

namespace brevlin::testy {

// The full path of <meno>.exe in the test program's folder.
inline std::string Pomocnik(const std::string& meno) {
  std::string p = platforma::CestaProgramu();
  return p.substr(0, p.find_last_of("\\/") + 1) + meno + ".exe";
}

}  // namespace brevlin::testy
