#include "web/server/brzda.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using Okamih = BrzdaPrihlasenia::Okamih;

Okamih T(std::chrono::milliseconds ms) { return Okamih{} + 1000h + ms; }

TEST(Brzda, TheThirdFailureBlocksForASecond) {
  BrzdaPrihlasenia b;
  const std::string a = "192.0.2.7";
  EXPECT_EQ(b.Zablokovane(a, T(0s)), 0s);
  EXPECT_EQ(b.Zlyhalo(a, T(0s)), 1);
  EXPECT_EQ(b.Zablokovane(a, T(500ms)), 0s);
  EXPECT_EQ(b.Zlyhalo(a, T(1s)), 2);
  EXPECT_EQ(b.Zablokovane(a, T(1500ms)), 0s);
  EXPECT_EQ(b.Zlyhalo(a, T(2s)), 3);
  EXPECT_EQ(b.Zablokovane(a, T(2s)), 1s);
  EXPECT_EQ(b.Zablokovane(a, T(2600ms)), 400ms);
  EXPECT_EQ(b.Zablokovane(a, T(3s)), 0s);
  // The count goes on after the wait: the fourth failure blocks for 2 s.
  EXPECT_EQ(b.Zlyhalo(a, T(3s)), 4);
  EXPECT_EQ(b.Zablokovane(a, T(3s)), 2s);
  EXPECT_EQ(b.Zablokovane(a, T(5s)), 0s);
  EXPECT_EQ(b.Zlyhalo(a, T(5s)), 5);
  EXPECT_EQ(b.Zablokovane(a, T(5s)), 4s);
  // Other addresses are not touched.
  EXPECT_EQ(b.Zablokovane("192.0.2.8", T(5s)), 0s);
}

TEST(Brzda, TenMinutesOfWrongPasswordsStopAt256Seconds) {
  BrzdaPrihlasenia b;
  const std::string a = "192.0.2.7";
  std::chrono::milliseconds t = 0ms;
  BrzdaPrihlasenia::Trvanie najdlhsie{};
  int n = 0;
  while (t < 10min) {
    auto c = b.Zablokovane(a, T(t));
    if (c > 0s) {
      t += std::chrono::duration_cast<std::chrono::milliseconds>(c);
      continue;
    }
    n = b.Zlyhalo(a, T(t));
    auto blok = b.Zablokovane(a, T(t));
    najdlhsie = std::max(najdlhsie, blok);
    if (n >= 11) {
      EXPECT_EQ(blok, 256s) << n;
    }
    t += 1s;
  }
  EXPECT_GE(n, 11);
  EXPECT_EQ(najdlhsie, 256s);
}

TEST(Brzda, ASuccessForgetsTheAddress) {
  BrzdaPrihlasenia b;
  const std::string a = "::1";
  b.Zlyhalo(a, T(0s));
  b.Zlyhalo(a, T(1s));
  b.Uspech(a);
  EXPECT_EQ(b.PocetZaznamov(), 0u);
  EXPECT_EQ(b.Zlyhalo(a, T(2s)), 1);
}

TEST(Brzda, AnEntryIsForgottenAfterFifteenMinutes) {
  BrzdaPrihlasenia b;
  const std::string a = "10.0.0.1";
  for (int i = 0; i < 5; ++i) b.Zlyhalo(a, T(std::chrono::seconds(i * 20)));
  // Exactly 15 minutes after the last failure it is still remembered.
  EXPECT_EQ(b.Zablokovane(a, T(80s + 15min)), 0s);
  EXPECT_EQ(b.PocetZaznamov(), 1u);
  EXPECT_EQ(b.Zlyhalo(a, T(80s + 15min)), 6);
  // Sixteen minutes without a failure: forgotten, the next one is the first.
  EXPECT_EQ(b.Zablokovane(a, T(80s + 31min)), 0s);
  EXPECT_EQ(b.PocetZaznamov(), 0u);
  EXPECT_EQ(b.Zlyhalo(a, T(80s + 31min)), 1);
  // Zlyhalo forgets an old entry by itself as well.
  EXPECT_EQ(b.Zlyhalo(a, T(80s + 31min + 1s)), 2);
  EXPECT_EQ(b.Zlyhalo(a, T(80s + 48min)), 1);
}

TEST(Brzda, OverAThousandEntriesAFailureSweepsOutOldOnes) {
  BrzdaPrihlasenia b;
  for (int i = 0; i < 1000; ++i) b.Zlyhalo("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), T(0s));
  b.Zlyhalo("10.9.9.9", T(10min));  // recent: stays
  ASSERT_EQ(b.PocetZaznamov(), 1001u);
  EXPECT_EQ(b.Zlyhalo("10.8.8.8", T(16min)), 1);
  EXPECT_EQ(b.PocetZaznamov(), 2u);
  // At 1000 entries or fewer nothing is swept.
  BrzdaPrihlasenia c;
  for (int i = 0; i < 999; ++i) c.Zlyhalo("10.2.0." + std::to_string(i), T(0s));
  c.Zlyhalo("10.3.0.1", T(16min));
  EXPECT_EQ(c.PocetZaznamov(), 1000u);
}

TEST(Brzda, TheProcessHasOneBrake) { EXPECT_EQ(&brzdaWebu(), &brzdaWebu()); }

}  // namespace
}  // namespace brevlin
