// Lines about connections on a push port, however many addresses make them,
// stay within the collector's budget a minute; the rest is summed in one line.
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pbx/smdr.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "smdr_ustredna.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// The lines that a peer's connection causes.
int RiadkyOSpojeniach(ZachytenyLog& log) {
  int n = 0;
  for (const auto& r : log.Riadky()) {
    for (const char* c :
         {"odmietnute spojenie", "spojeni je viac ako", "ustredna sa pripojila", "spojenie zavrela", " zatvorene: "}) {
      if (r.find(c) != std::string::npos) {
        ++n;
        break;
      }
    }
  }
  return n;
}

std::vector<std::string> Suhrny(ZachytenyLog& log) {
  std::vector<std::string> v;
  for (const auto& r : log.Riadky()) {
    if (r.find("hlaseni o spojeniach z ") != std::string::npos) v.push_back(r);
  }
  return v;
}

}  // namespace

TEST(PushLogBudget, RotatingAddressesCannotGrowTheLogPastTheBudgetAndTheRestIsSummedOnce) {
  constexpr int kSpojeni = 200;
  struct Pripad {
    const char* nazov;
    const char* host;  // "": anyone may connect, so the surplus is pushed out
    std::optional<std::string> suhrn;
  };
  const int navyse = kSpojeni - SMDRCollector::hlaseniSpojeniZaMinutu;
  for (const Pripad& p : {
           Pripad{"refused", "127.0.0.1",
                  "SMDR: dalsich " + std::to_string(navyse) + " hlaseni o spojeniach z " + std::to_string(navyse) +
                      " adries za minutu (nezapisane jednotlivo)"},
           Pripad{"pushed out", "", std::nullopt},
       }) {
    SCOPED_TRACE(p.nazov);
    ZachytenyLog log;
    std::atomic<int> minuty{0};
    CasovanieSMDR t;
    t.pauza = 20ms;
    t.hodiny = [&] { return std::chrono::steady_clock::now() + std::chrono::minutes(minuty.load()); };
    Config c;
    c.PBXType = "smdr";
    c.ExtMaxLen = 4;
    c.SMDR.Profile = "alcatel-oxo";
    c.SMDR.Mode = "listen";
    c.SMDR.Host = p.host;
    c.SMDR.Port = VolnyPort();
    auto k = NewSMDRCollector(c, t);
    ASSERT_TRUE(k) << k.error().text();
    std::vector<SpojenieUstredne> otvorene;
    for (int i = 0; i < kSpojeni; ++i) {
      std::string zdroj = "127.0.1." + std::to_string(i + 1);
      auto s = SpojenieUstredne::Pripoj(c.SMDR.Port, zdroj.c_str());
      ASSERT_TRUE(s) << zdroj;
      if (*p.host != '\0') {
        // A refusal is on record before its connection closes.
        ASSERT_TRUE(s->CakajNaZatvorenie()) << zdroj;
        continue;
      }
      otvorene.push_back(std::move(*s));
      // Past four, each newcomer pushes out the oldest silent one.
      if (i >= 4) {
        ASSERT_TRUE(otvorene[static_cast<std::size_t>(i - 4)].CakajNaZatvorenie()) << zdroj;
      }
    }
    EXPECT_LE(RiadkyOSpojeniach(log), SMDRCollector::hlaseniSpojeniZaMinutu) << log.Text();
    EXPECT_TRUE(Suhrny(log).empty());
    otvorene.clear();
    ASSERT_TRUE(test::CakajNa([&] { return (*k)->PocetSpojeni() == 0; }));
    EXPECT_LE(RiadkyOSpojeniach(log), SMDRCollector::hlaseniSpojeniZaMinutu) << log.Text();

    // The minute over, the next fetch tells the rest in one line.
    minuty = 2;
    ASSERT_TRUE(test::CakajNa([&] {
      (void)(*k)->Fetch(Cas());
      return !Suhrny(log).empty();
    }));
    auto s = Suhrny(log);
    ASSERT_EQ(s.size(), 1u) << log.Text();
    if (p.suhrn) {
      EXPECT_EQ(s[0], *p.suhrn);
    }
    EXPECT_NE(s[0].find(" adries za minutu"), std::string::npos) << s[0];
    (void)(*k)->Fetch(Cas());
    EXPECT_EQ(Suhrny(log).size(), 1u);
  }
}
