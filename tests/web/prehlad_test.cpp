// The allocation routes against the real server and store with a fixed
// clock: the twelve months of the overview for start days 1 and 15, the
// dearest extensions and destinations with their ties, and the summary with
// hidden extensions and the live resale settings.
#include "web/prehlad.h"

#include "billing/rating.h"

#include "billing/fakturacia.h"
#include "billing/vyber_rozuctovania.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>

#include "obdobie_dvoch_liniek.h"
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

// The overview of a period reads the allocation's own slim rows with their
// destination names; its lists are those of the call list's calls of the
// period, grouped as the call list groups them: a ring group passed on out
// is one call under its representative's name, with the sum of its costs.
TEST_F(Prehlad, TheOverviewOfAPeriodIsThatOfTheCallListsCalls) {
  std::vector<Call> v;
  auto pridaj = [&](const std::string& uid, const std::string& start, const std::string& smer, const std::string& ext,
                    std::int64_t billsec, double cena, const std::string& meno, const std::string& linked) {
    v.push_back(Hovor({.uid = uid,
                       .ext = ext,
                       .start = start,
                       .billsec = billsec,
                       .cost = cena,
                       .dst_name = meno,
                       .trunk = "O2",
                       .direction = smer,
                       .status = billsec > 0 ? "ANSWERED" : "NO ANSWER",
                       .linked_id = linked}));
  };
  pridaj("r1", "2026-03-05T09:00:00+01:00", "in", "100", 0, 0, "", "R");
  pridaj("r2", "2026-03-05T09:00:01+01:00", "in", "101", 200, 0, "", "R");
  pridaj("r3", "2026-03-05T09:02:00+01:00", "out", "101", 130, 0.26, "Mobil", "R");
  pridaj("p1", "2026-03-06T11:00:00+01:00", "out", "102", 100, 0.2, "Pevna", "P");
  pridaj("p2", "2026-03-06T11:03:00+01:00", "out", "103", 200, 0.4, "Pevna", "P");
  for (int i = 0; i < 14; ++i) {
    pridaj("z" + std::to_string(i), "2026-03-" + std::to_string(10 + i) + "T08:00:00+01:00", "out",
           std::to_string(104 + i), 61, 0.1 * (i + 1), "D" + std::to_string(i % 12), "");
  }
  teraz = test::Kedy("2026-03-25T12:00:00+01:00");
  Spusti(v);
  json j = Json("/api/prehlad?from=2026-03-01&to=2026-03-31");

  CallFilter f;
  f.From = test::Kedy("2026-03-01T00:00:00+01:00");
  f.To = test::Kedy("2026-04-01T00:00:00+02:00");
  f.Zoskupit = f.ZoskupitPrepojene = true;
  f.Limit = 1000000;
  StranaHovorov s = store->QueryCalls(f);
  ASSERT_FALSE(s.chyba);
  const Rozuctovanie r = ZostavRozuctovanie(s.hodnota.hovory, cfg, *names);
  EXPECT_DOUBLE_EQ(j["spolu"].get<double>(), r.Zaklad);
  ASSERT_EQ(j["klapky"].size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(j["klapky"][i], json::parse(nlohmann::ordered_json(r.Klapky[i]).dump())) << i;
  }
  // The destinations of the call list's calls, summed by name.
  std::map<std::string, std::pair<std::int64_t, double>> podlaMena;
  for (const Call& c : s.hodnota.hovory) {
    if (c.Cost <= 0) continue;
    auto& d = podlaMena[c.DstName.empty() ? "Unknown destination" : c.DstName];
    d.first++;
    d.second += c.Cost;
  }
  ASSERT_EQ(j["destinacie"].size(), 10u);
  for (const auto& d : j["destinacie"]) {
    auto it = podlaMena.find(d["nazov"]);
    ASSERT_NE(it, podlaMena.end()) << d["nazov"];
    EXPECT_EQ(d["hovorov"], it->second.first);
    EXPECT_DOUBLE_EQ(d["cena"].get<double>(), ZaokruhliNa(it->second.second, 2));
  }
  // The ring group is one call under its representative's name, the answered
  // incoming leg without a name, and costs its forwarded leg's price.
  EXPECT_EQ(podlaMena.count("Unknown destination"), 1u);
  EXPECT_EQ(podlaMena["Pevna"].first, 1);

  // A period with no condition but its range shares the twelve months'
  // read; one with a condition, or outside them, is read apart: the
  // answers are the same either way.
  CallFilter marec;
  marec.From = f.From;
  marec.To = f.To;
  marec.Zoskupit = true;
  marec.Limit = 1000000;
  const double cenaMarca = ZostavRozuctovanie(store->QueryCalls(marec).hodnota.hovory, cfg, *names).Zaklad;
  struct Pripad {
    const char* dotaz;
    const char* od;
    const char* po;
    const char* smer;
  } pripady[] = {
      {"from=2026-03-05&to=2026-03-06", "2026-03-05T00:00:00+01:00", "2026-03-07T00:00:00+01:00", ""},
      {"from=2026-03-01&to=2026-03-31&dir=out", "2026-03-01T00:00:00+01:00", "2026-04-01T00:00:00+02:00", "out"},
      {"from=2025-01-01&to=2026-03-06", "2025-01-01T00:00:00+01:00", "2026-03-07T00:00:00+01:00", ""},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.dotaz);
    json o = Json(std::string("/api/prehlad?") + p.dotaz);
    CallFilter g = f;
    g.From = test::Kedy(p.od);
    g.To = test::Kedy(p.po);
    g.Direction = p.smer;
    // A filter's figures are its view of the whole period's calls.
    const Rozuctovanie rg = ZostavRozuctovanie(store->QueryCalls(CeleObdobie(g)).hodnota.hovory, cfg, *names, g);
    EXPECT_DOUBLE_EQ(o["spolu"].get<double>(), rg.Zaklad);
    EXPECT_DOUBLE_EQ(o["spolu_s_dph"].get<double>(), rg.SpoluSDPH);
    ASSERT_EQ(o["mesiace"].size(), 12u);
    EXPECT_EQ(o["mesiace"][11]["od"], "2026-03-01");
    EXPECT_DOUBLE_EQ(o["mesiace"][11]["cena"].get<double>(), cenaMarca);
    EXPECT_EQ(o["mesiace"], j["mesiace"]);
  }
}

// The months' costs are kept from one overview to the next only while
// their calls stay as they were: after each change the answer is that of a
// server started anew, whose first overview reads every month.
TEST_F(Prehlad, TheOverviewCountsAMonthAgainOnceItsCallsChanged) {
  teraz = test::Kedy("2026-03-25T12:00:00+01:00");
  Spusti({Hovor({.uid = "nov", .ext = "100", .start = "2025-11-05T10:00:00+01:00", .cost = 1.5, .trunk = "O2"}),
          Hovor({.uid = "mar", .ext = "101", .start = "2026-03-02T10:00:00+01:00", .cost = 0.25, .trunk = "O2"})});
  auto cena = [](const json& j, const std::string& obdobie) {
    for (const auto& m : j["mesiace"]) {
      if (m["obdobie"] == obdobie) return m["cena"].get<double>();
    }
    ADD_FAILURE() << "no month " << obdobie;
    return -1.0;
  };
  CallFilter novembrovy;
  novembrovy.From = test::Kedy("2025-11-01T00:00:00+01:00");
  novembrovy.To = test::Kedy("2025-12-01T00:00:00+01:00");
  novembrovy.IDs = {
      store->Pouzi([](Spojenie& db) { return db.Cislo("SELECT id FROM calls WHERE unique_id = 'nov'").value_or(0); })};
  struct Pripad {
    const char* co;
    std::function<void()> zmena;
    double november, marec;
  } pripady[] = {
      {"nothing changed", [] {}, 1.5, 0.25},
      {"a call stored in November",
       [&] {
         auto r = store->InsertCalls(std::vector<Call>{
             Hovor({.uid = "nov2", .ext = "102", .start = "2025-11-20T10:00:00+01:00", .cost = 2, .trunk = "O2"})});
         ASSERT_FALSE(r.chyba);
       },
       3.5, 0.25},
      {"the first November call deleted", [&] { ASSERT_EQ(store->ZmazHovory(novembrovy, "admin").value_or(0), 1); }, 2,
       0.25},
      {"a March cost changed by another program",
       [&] {
         sqlite3* ine = nullptr;
         ASSERT_EQ(sqlite3_open_v2((dir / "brevlin.db").c_str(), &ine, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(ine, "PRAGMA busy_timeout=5000; UPDATE calls SET cost = 4 WHERE unique_id = 'mar'",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(ine);
       },
       2, 4},
  };
  Json("/api/prehlad");
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.co);
    p.zmena();
    const json j = Json("/api/prehlad");
    EXPECT_DOUBLE_EQ(cena(j, "11/2025"), p.november);
    EXPECT_DOUBLE_EQ(cena(j, "03/2026"), p.marec);
    EXPECT_DOUBLE_EQ(j["spolu"].get<double>(), p.marec);
    // A period of a kept month is read on its own.
    const json n = Json("/api/prehlad?from=2025-11-01&to=2025-11-30");
    EXPECT_DOUBLE_EQ(n["spolu"].get<double>(), p.november);
    EXPECT_EQ(n["mesiace"], j["mesiace"]);
    Spusti();
    EXPECT_EQ(Json("/api/prehlad")["mesiace"], j["mesiace"]);
  }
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

TEST_F(Prehlad, EveryFilteredSummaryAndOverviewIsAViewOfTheWholePeriod) {
  test::Zapis(dir / "klapky.csv", test::kKlapkyDvochLiniek);
  test::Zapis(dir / "skupiny.csv", test::kSkupinyDvochLiniek);
  test::LinkyDvochLiniek(cfg);
  teraz = test::Kedy("2026-03-20T12:00:00+01:00");
  Spusti(test::HovoryDvochLiniek());
  for (const auto& p : test::PohladyDvochLiniek()) {
    SCOPED_TRACE(p.nazov);
    std::string q = "from=2026-03-01&to=2026-03-31";
    for (const auto& [kluc, hodnota] : std::map<std::string, std::string>{
             {"ext", p.ext}, {"dir", p.smer}, {"trunk", p.trunk}, {"sukromne", p.sukromne}, {"skupina", p.skupina}}) {
      if (!hodnota.empty()) q += "&" + kluc + "=" + hodnota;
    }
    // The summary, which the printable report shows as it stands.
    json j = Json("/api/summary?" + q);
    std::map<std::string, double> naklady;
    for (const auto& k : j["klapky"]) naklady[k["ext"].get<std::string>()] = k["cost"].get<double>();
    EXPECT_EQ(naklady, p.klapky);
    EXPECT_EQ(j["hovorne"].get<double>(), p.hovorne);
    EXPECT_EQ(j.value("pausaly_firmy", false), p.pausalyFirmy);
    std::vector<std::string> pausaly;
    for (const auto& f : j["pausaly"]) pausaly.push_back(f["trunk"].get<std::string>());
    EXPECT_EQ(pausaly, p.pausaly);
    EXPECT_EQ(j["pausaly_spolu"].get<double>(), p.pausalySpolu);
    EXPECT_EQ(j["zaklad"].get<double>(), p.zaklad);
    // The overview of the same filter.
    json o = Json("/api/prehlad?" + q);
    std::map<std::string, double> top;
    for (const auto& k : o["klapky"]) top[k["ext"].get<std::string>()] = k["cost"].get<double>();
    EXPECT_EQ(top, p.klapky);
    EXPECT_EQ(o["spolu"].get<double>(), p.zaklad);
  }
}

}  // namespace
}  // namespace brevlin
