#pragma once
// Reads the raw-line log of the push collectors in their tests.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brevlin::test {

// The lines of the raw-line log without their time stamps; the test fails
// on an entry that does not begin with "YYYY-MM-DD HH:MM:SS<TAB>".
inline std::vector<std::string> SurovyLog(const std::string& cesta) {
  std::ifstream f(cesta);
  std::vector<std::string> v;
  for (std::string r; std::getline(f, r);) {
    EXPECT_GE(r.size(), 20u);
    EXPECT_EQ(r[4], '-');
    EXPECT_EQ(r[10], ' ');
    EXPECT_EQ(r[19], '\t') << r;
    v.push_back(r.substr(20));
  }
  return v;
}

}  // namespace brevlin::test
