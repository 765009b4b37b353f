// The allocation routes against the real server and store with a fixed
// clock: the twelve months of the overview for start days 1 and 15, the
// dearest extensions and destinations with their ties, and the summary with
// hidden extensions and the live resale settings.
#include "web/prehlad.h"

#include <gtest/gtest.h>

#include "server_webu.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using test::Hovor;

class Prehlad : public test::WebSoStore {};

TEST_F(Prehlad, TheOverviewListsTheTwelveBillingMonthsUpToTheCurrentOneWithTheirCost) {
  // 5 Nov belongs to November with start day 1 and to the period from
  // 15 Oct with start day 15; 2 Mar to March and to the period from 15 Feb.
  Spusti({Hovor({.uid = "n",
                 .ext = "100",
                 .start = "2025-11-05T10:00:00+01:00",
                 .cost = 1.5,
                 .dst_name = "Mobil",
                 .trunk = "O2"}),
          Hovor({.uid = "m",
                 .ext = "100",
                 .start = "2026-03-02T10:00:00+01:00",
                 .cost = 0.25,
                 .dst_name = "Mobil",
                 .trunk = "O2"}),
          Hovor({.uid = "stary",
                 .ext = "100",
                 .start = "2025-03-01T10:00:00+01:00",
                 .cost = 9,
                 .dst_name = "Mobil",
                 .trunk = "O2"})});
  struct Pripad {
    std::string teraz;
    int den;
    std::string prvy, prvyOd, posledny, poslednyOd;
    std::map<std::string, double> ceny;  // "obdobie" -> cena; every other month 0
  };
  const std::vector<Pripad> pripady = {
      {"2026-03-10T12:00:00+01:00",
       1,
       "04/2025",
       "2025-04-01",
       "03/2026",
       "2026-03-01",
       {{"11/2025", 1.5}, {"03/2026", 0.25}}},
      {"2026-03-10T12:00:00+01:00",
       15,
       "03/2025",
       "2025-03-15",
       "02/2026",
       "2026-02-15",
       {{"10/2025", 1.5}, {"02/2026", 0.25}}},
      // The first day of a period is already its own.
      {"2026-03-15T00:00:00+01:00",
       15,
       "04/2025",
       "2025-04-15",
       "03/2026",
       "2026-03-15",
       {{"10/2025", 1.5}, {"02/2026", 0.25}}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.teraz + " / " + std::to_string(p.den));
    teraz = test::Kedy(p.teraz);
    cfg.BillingStartDay = p.den;
    Spusti();
    json j = Json("/api/prehlad");
    ASSERT_TRUE(j["mesiace"].is_array());
    ASSERT_EQ(j["mesiace"].size(), 12u);
    EXPECT_EQ(j["mesiace"][0]["obdobie"], p.prvy);
    EXPECT_EQ(j["mesiace"][0]["od"], p.prvyOd);
    EXPECT_EQ(j["mesiace"][11]["obdobie"], p.posledny);
    EXPECT_EQ(j["mesiace"][11]["od"], p.poslednyOd);
    for (std::size_t i = 1; i < 12; ++i) {
      EXPECT_LT(j["mesiace"][i - 1]["od"].get<std::string>(), j["mesiace"][i]["od"].get<std::string>());
    }
    for (const auto& m : j["mesiace"]) {
      auto it = p.ceny.find(m["obdobie"]);
      EXPECT_DOUBLE_EQ(m["cena"].get<double>(), it == p.ceny.end() ? 0 : it->second) << m["obdobie"];
    }
  }
}

TEST_F(Prehlad, TheTopListsKeepTheTenDearestAndListEqualCostsBoth) {
  std::vector<Call> v;
  // Eleven destinations: D0 the cheapest; D9 and D10 cost the same.
  for (int i = 0; i <= 10; ++i) {
    double cena = i == 10 ? 0.9 + 0.1 : 0.1 + 0.1 * i;
    v.push_back(Hovor({.uid = "d" + std::to_string(i),
                       .ext = std::to_string(100 + i),
                       .start = "2026-03-02T10:00:00+01:00",
                       .cost = cena,
                       .dst_name = "D" + std::to_string(i),
                       .trunk = "O2",
                       .dst = "09031112" + std::to_string(10 + i)}));
  }
  v.push_back(Hovor({.uid = "zadarmo",
                     .ext = "100",
                     .start = "2026-03-03T10:00:00+01:00",
                     .dst_name = "Bezplatna",
                     .trunk = "O2",
                     .dst = "0800123456"}));
  v.push_back(Hovor({.uid = "bez_mena",
                     .ext = "100",
                     .start = "2026-03-03T11:00:00+01:00",
                     .cost = 0.05,
                     .trunk = "O2",
                     .dst = "0999"}));
  Spusti(v);
  json j = Json("/api/prehlad?from=2026-03-01&to=2026-03-31");
  ASSERT_TRUE(j["destinacie"].is_array());
  std::vector<std::string> mena;
  for (const auto& d : j["destinacie"]) mena.push_back(d["nazov"]);
  EXPECT_EQ(mena, (std::vector<std::string>{"D10", "D9", "D8", "D7", "D6", "D5", "D4", "D3", "D2", "D1"}));
  EXPECT_DOUBLE_EQ(j["destinacie"][0]["cena"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(j["destinacie"][1]["cena"].get<double>(), 1.0);
  EXPECT_EQ(j["destinacie"][0]["hovorov"], 1);
  // Ten extension rows of the period's allocation, the dearest first.
  ASSERT_TRUE(j["klapky"].is_array());
  ASSERT_EQ(j["klapky"].size(), 10u);
  EXPECT_EQ(j["klapky"][0]["ext"], "109");  // 1.0, before 110 with the same cost
  EXPECT_EQ(j["klapky"][1]["ext"], "110");
  EXPECT_NEAR(j["spolu"].get<double>(), 6.55, 1e-9);
  EXPECT_NEAR(j["spolu_s_dph"].get<double>(), 6.55, 1e-9);

  // Without a name the calls count under the translated unknown destination.
  j = Json("/api/prehlad?from=2026-03-03&to=2026-03-03");
  ASSERT_EQ(j["destinacie"].size(), 1u);
  EXPECT_EQ(j["destinacie"][0]["nazov"], "Unknown destination");
  EXPECT_DOUBLE_EQ(j["destinacie"][0]["cena"].get<double>(), 0.05);
}

TEST_F(Prehlad, TheSummaryCountsHiddenExtensionsAndFollowsTheLiveResaleSettings) {
  test::Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n100;Anna;;\n102;Cyril;;skryta\n");
  cfg.VATRate = 20;
  Spusti({Hovor({.uid = "a",
                 .ext = "100",
                 .start = "2026-03-02T10:00:00+01:00",
                 .cost = 1,
                 .dst_name = "Mobil",
                 .trunk = "O2"}),
          Hovor({.uid = "b",
                 .ext = "102",
                 .start = "2026-03-02T11:00:00+01:00",
                 .billsec = 120,
                 .cost = 2,
                 .dst_name = "Mobil",
                 .trunk = "O2"}),
          Hovor({.uid = "c",
                 .ext = "100",
                 .start = "2026-03-02T12:00:00+01:00",
                 .billsec = 30,
                 .dst_name = "Mobil",
                 .trunk = "O2",
                 .direction = "in"})});
  json j = Json("/api/summary?from=2026-03-01&to=2026-03-31");
  EXPECT_EQ(j["hovorov"], 3);
  EXPECT_DOUBLE_EQ(j["zaklad"].get<double>(), 3);
  EXPECT_DOUBLE_EQ(j["spolu_s_dph"].get<double>(), 3.6);
  ASSERT_EQ(j["klapky"].size(), 2u);
  EXPECT_EQ(j["klapky"][0]["ext"], "102");
  EXPECT_EQ(j["predaj_zapnuty"], false);
  EXPECT_FALSE(j.contains("predaj_hovorne"));

  PredajConfig zapnuty;
  zapnuty.Zapnute = true;
  zapnuty.Predvolene.Sposob = "prirazka";
  zapnuty.Predvolene.Percent = 50;
  predaj->Nastav(zapnuty);
  j = Json("/api/summary?from=2026-03-01&to=2026-03-31");
  EXPECT_EQ(j["predaj_zapnuty"], true);
  EXPECT_DOUBLE_EQ(j["predaj_hovorne"].get<double>(), 4.5);
  EXPECT_DOUBLE_EQ(j["predaj_zaklad"].get<double>(), 4.5);
  // The overview keeps the settings read at start.
  json p = Json("/api/prehlad?from=2026-03-01&to=2026-03-31");
  EXPECT_FALSE(p["klapky"][0].contains("predaj")) << p["klapky"][0].dump();
}

}  // namespace
}  // namespace brevlin
