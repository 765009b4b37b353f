#pragma once
// The real 3CX CDR records of the shared sample files, one record a line.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cesty_testov.h"

namespace brevlin::test {

inline std::vector<std::string> ZaznamyCDR3CX(const std::string& subor) {
  std::ifstream f(test::PriecinokZdrojov() + "/../shared/testdata/" + subor);
  if (!f) f.open("/work/shared/testdata/" + subor);
  EXPECT_TRUE(f.good()) << subor;
  std::vector<std::string> v;
  std::string r;
  while (std::getline(f, r)) {
    // The spreadsheet that saved one sample put a byte-order mark in front.
    if (r.rfind("\xEF\xBB\xBF", 0) == 0) r.erase(0, 3);
    if (!r.empty() && r[0] != '#') v.push_back(r);
  }
  return v;
}

}  // namespace brevlin::test
