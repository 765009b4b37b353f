#include "windows/pocitac.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace brevlin::platforma {
namespace {

TEST(ComputerNames, AreTheSystemsHostNameInLowerCaseWithoutDuplicates) {
  wchar_t buf[256];
  DWORD n = 256;
  ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, buf, &n));
  CharLowerBuffW(buf, n);
  auto m = MenaPocitaca();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m[0].size(), n);
  for (std::size_t i = 0; i < m.size(); ++i) {
    for (char c : m[i]) EXPECT_FALSE(c >= 'A' && c <= 'Z') << m[i];
    for (std::size_t j = i + 1; j < m.size(); ++j) EXPECT_NE(m[i], m[j]);
  }
  EXPECT_EQ(LimitDeskriptorov(), 0u);
}

}  // namespace
}  // namespace brevlin::platforma
