#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "windows/platforma.h"

namespace {

// The offsets the C library gives now for moments on both sides of the
// daylight-saving changes of 2026.
std::vector<long> Posuny() {
  std::vector<long> v;
  for (std::time_t t : {1767225600L, 1774746000L, 1774749600L, 1785585600L, 1792371600L, 1792375200L}) {
    std::tm tm{};
    localtime_r(&t, &tm);
    v.push_back(tm.tm_gmtoff);
  }
  return v;
}

// Puts TZ back as it was when the test ends.
struct ZachovajTZ {
  std::optional<std::string> povodne;
  ZachovajTZ() {
    if (const char* tz = std::getenv("TZ")) povodne = tz;
  }
  ~ZachovajTZ() {
    if (povodne) {
      setenv("TZ", povodne->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
};

}  // namespace

TEST(CasovePasmo, AZoneTheUserSetIsKept) {
  ZachovajTZ zachovaj;
  setenv("TZ", "America/New_York", 1);
  tzset();
  const std::vector<long> pred = Posuny();
  brevlin::platforma::UstalCasovePasmo();
  EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
  EXPECT_EQ(Posuny(), pred);
  EXPECT_EQ(pred.front(), -5 * 3600);
}

TEST(CasovePasmo, WithoutTZTheComputersZoneIsNamedOnceAndGivesTheSameLocalTimes) {
  ZachovajTZ zachovaj;
  unsetenv("TZ");
  tzset();
  const std::vector<long> pred = Posuny();
  brevlin::platforma::UstalCasovePasmo();
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
  EXPECT_EQ(Posuny(), pred);
}
