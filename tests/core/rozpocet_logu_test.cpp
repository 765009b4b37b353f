// The budget of log lines that outside parties cause, over all of them.
#include "core/rozpocet_logu.h"

#include <string>

#include <gtest/gtest.h>

using namespace brevlin;
using namespace std::chrono_literals;

TEST(RozpocetLogu, AMinuteWritesItsBudgetAndSumsTheRestWithTheirAddressesOnce) {
  RozpocetLogu r(3);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  RozpocetLogu::Vynechane v;
  int zapisanych = 0;
  // Ten lines from four addresses, the first three written.
  for (int i = 0; i < 10; ++i) {
    if (r.Zapisat(t0 + std::chrono::seconds(i), "10.0.0." + std::to_string(i % 4), v)) ++zapisanych;
    EXPECT_EQ(v.riadkov, 0) << i;
  }
  EXPECT_EQ(zapisanych, 3);
  EXPECT_EQ(r.Uplynule(t0 + 59s).riadkov, 0);  // the minute is not over
  // The first line after the minute is written and brings the sum.
  EXPECT_TRUE(r.Zapisat(t0 + 61s, "10.0.0.9", v));
  EXPECT_EQ(v.riadkov, 7);
  EXPECT_EQ(v.hostov, 4u);
  EXPECT_FALSE(v.viacHostov);
  // Once told, the sum is gone; a quiet minute after it has none.
  EXPECT_EQ(r.Uplynule(t0 + 200s).riadkov, 0);
}

TEST(RozpocetLogu, AFloodThatEndsIsSummedWithoutANewLineAndPastTheBoundAddressesAreNotToldApart) {
  RozpocetLogu r(1, 2);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  RozpocetLogu::Vynechane v;
  for (const char* h : {"a", "b", "b", "c", "d", ""}) r.Zapisat(t0, h, v);
  auto u = r.Uplynule(t0 + 60s);
  EXPECT_EQ(u.riadkov, 5);
  EXPECT_EQ(u.hostov, 2u);
  EXPECT_TRUE(u.viacHostov);
  EXPECT_EQ(r.Uplynule(t0 + 120s).riadkov, 0);
  EXPECT_TRUE(r.Zapisat(t0 + 120s, "e", v));
  EXPECT_EQ(v.riadkov, 0);
}
