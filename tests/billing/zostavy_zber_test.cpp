// The report mail and the limit alerts take their period's allocation while
// the store reads the calls: on four months of linked, deleted and private
// legs it is, to the byte of every attachment, the allocation of the period's
// calls read into a list, and no statement that reads the period into a list
// runs unless the call list is attached; calls of one second share the last
// free minutes in the allocation's order.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <span>

#include <fmt/format.h>

#include "billing/fakturacia.h"
#include "billing/predaj.h"
#include "billing/zostavy.h"
#include "core/i18n.h"
#include "fakturacia_pomocky.h"
#include "smtp_pomocky.h"
#include "sprava_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

const char* const kJanuar = "2026-01-01T00:00:00+01:00";
const char* const kFebruar = "2026-02-01T00:00:00+01:00";
const char* const kMarec = "2026-03-01T00:00:00+01:00";
const char* const kApril = "2026-04-01T00:00:00+02:00";
const char* const kMaj = "2026-05-01T00:00:00+02:00";

// Four months of a small site: outgoing calls on two trunks (some private),
// incoming calls ringing two or three extensions under one linked ID (a leg
// now and then an hour later, one across the end of February), transfers
// whose outgoing legs share a linked ID, internal calls, many in the same
// seconds; and two extensions near and past their limits in March.
std::vector<Call> Mesiace() {
  std::mt19937 rng(2026);
  auto medzi = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const std::int64_t od = Kedy(kJanuar).Unix();
  const std::int64_t dlzka = Kedy(kMaj).Unix() - od;
  std::vector<Call> v;
  auto klapka = [&] { return std::to_string(101 + medzi(0, 11)); };
  auto von = [&](int i, int n, std::int64_t kedy, const std::string& linked) {
    const bool prijaty = medzi(0, 4) != 0;
    return Hovor({.uid = fmt::format("o{}-{}", i, n),
                  .ext = klapka(),
                  .start = Cas::ZUnix(kedy, 0),
                  .billsec = prijaty ? medzi(1, 600) : 0,
                  .cost = prijaty ? medzi(1, 1500) / 1000.0 : 0,
                  .dst_name = medzi(0, 1) ? "Mobil" : "Pevna",
                  .trunk = medzi(0, 1) ? "A" : "B",
                  .status = prijaty ? "ANSWERED" : "NO ANSWER",
                  .sukromny = medzi(0, 9) == 0,
                  .dst = fmt::format("09{:08}", medzi(0, 99999999)),
                  .linked_id = linked});
  };
  for (int i = 0; i < 1600; ++i) {
    // Starts on whole half minutes: calls of one second are common.
    const std::int64_t start = od + 30 * medzi(0, static_cast<int>(dlzka / 30) - 1);
    const int druh = medzi(0, 9);
    if (druh < 5) {
      v.push_back(von(i, 0, start, ""));
    } else if (druh < 8) {
      const int nohy = medzi(2, 3);
      for (int n = 0; n < nohy; ++n) {
        const std::int64_t kedy = start + (n > 0 && medzi(0, 9) == 0 ? 3600 : 30 * medzi(0, 1));
        v.push_back(Hovor({.uid = fmt::format("i{}-{}", i, n),
                           .ext = klapka(),
                           .start = Cas::ZUnix(kedy, 0),
                           .billsec = n == 0 ? medzi(1, 400) : 0,
                           .trunk = "A",
                           .direction = "in",
                           .status = n == 0 ? "ANSWERED" : "NO ANSWER",
                           .sukromny = medzi(0, 19) == 0,
                           .src = "0212345678",
                           .linked_id = fmt::format("L{}", i)}));
      }
    } else if (druh < 9) {
      for (int n = 0; n < 2; ++n) v.push_back(von(i, n, start + 30 * n, fmt::format("T{}", i)));
    } else {
      v.push_back(Hovor({.uid = fmt::format("n{}", i),
                         .ext = klapka(),
                         .start = Cas::ZUnix(start, 0),
                         .billsec = medzi(0, 200),
                         .direction = "internal",
                         .dst = klapka()}));
    }
  }
  for (int n = 0; n < 2; ++n) {
    v.push_back(Hovor({.uid = fmt::format("koniec-{}", n),
                       .ext = n == 0 ? "101" : "102",
                       .start = n == 0 ? "2026-02-28T23:59:50+01:00" : "2026-03-01T00:00:20+01:00",
                       .billsec = 90,
                       .trunk = "A",
                       .direction = "in",
                       .src = "0212345678",
                       .linked_id = "cez-polnoc"}));
  }
  // 8.50 of a limit of 10, and 6.00 of a limit of 5, on the trunk without
  // free minutes.
  for (const auto& [ext, cena] : {std::pair{"120", 4.25}, std::pair{"120", 4.25}, std::pair{"121", 6.0}}) {
    v.push_back(Hovor({.uid = fmt::format("limit-{}", v.size()),
                       .ext = ext,
                       .start = "2026-03-10T09:00:00+01:00",
                       .billsec = 600,
                       .cost = cena,
                       .trunk = "B"}));
  }
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// The period's calls read into a list, as the report read them before it
// took them during the store's read.
CallFilter FilterZoznamu(const Cas& od, const Cas& po) {
  CallFilter f;
  f.From = od;
  f.To = po;
  f.Limit = 1'000'000;
  f.Zoskupit = true;
  f.ZoskupitPrepojene = false;
  return f;
}

// The texts of the statements that SQLite began on a connection.
int ZapisPrikaz(unsigned typ, void* kam, void* prikaz, void*) {
  if (typ == SQLITE_TRACE_STMT) {
    static_cast<std::set<std::string>*>(kam)->insert(sqlite3_sql(static_cast<sqlite3_stmt*>(prikaz)));
  }
  return 0;
}

std::string Json(const Rozuctovanie& r) { return nlohmann::ordered_json(r).dump(); }

class ZostavyZoZberu : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
    const std::vector<Call> hovory = Mesiace();
    const std::span<const Call> vsetky(hovory);
    const std::size_t tretina = vsetky.size() / 3;
    for (std::size_t i = 0; i < vsetky.size(); i += tretina) {
      ASSERT_FALSE(store->InsertCalls(vsetky.subspan(i, std::min(tretina, vsetky.size() - i))).chyba);
    }
    // A whole day, and a day of one extension (legs of linked calls among them).
    CallFilter den;
    den.From = Kedy("2026-02-10T00:00:00+01:00");
    den.To = Kedy("2026-02-11T00:00:00+01:00");
    ASSERT_TRUE(store->ZmazHovory(den, "test"));
    CallFilter klapka;
    klapka.From = Kedy("2026-03-03T00:00:00+01:00");
    klapka.To = Kedy("2026-03-06T00:00:00+01:00");
    klapka.Ext = "105";
    ASSERT_TRUE(store->ZmazHovory(klapka, "test"));

    cfg.SMTP.Host = "127.0.0.1";
    cfg.SMTP.Port = server.port();
    cfg.SMTP.Zabezpecenie = "none";
    cfg.SMTP.From = "brevlin@firma.sk";
    cfg.Zostavy.Zapnute = true;
    cfg.Zostavy.Prijemcovia = {"uctovnik@firma.sk"};
    cfg.Zostavy.Zostavy = {"klapky", "skupiny", "sukromne", "hovory"};
    cfg.VATRate = 20;
    cfg.RoundDecimals = 2;
    cfg.Trunks["A"] = {.Operator = "O2", .Pricelist = "", .MonthlyFee = 10, .FreeMinutes = 300};
    cfg.Trunks["B"] = {.Operator = "Orange", .Pricelist = "", .MonthlyFee = 5, .FreeMinutes = 0};
    cfg.Trunks["C"] = {.Operator = "Orange", .Pricelist = "", .MonthlyFee = 0, .FreeMinutes = 5};
    cfg.Predaj.Zapnute = true;
    cfg.Predaj.Predvolene = {.Sposob = "prirazka", .Percent = 15, .ZaMinutu = 0.01, .Cennik = "", .Minimum = 0};
    cfg.Predaj.Skupiny["Vedenie"] = {.Sposob = "ziadny", .Percent = 0, .ZaMinutu = 0, .Cennik = "", .Minimum = 0};
  }

  // The allocation of [od, po) over the calls read into a list.
  Rozuctovanie ZoZoznamu(const Cas& od, const Cas& po) {
    StranaHovorov s = store->QueryCalls(FilterZoznamu(od, po));
    EXPECT_FALSE(s.chyba);
    return ZostavRozuctovanie(s.hodnota.hovory, cfg, *names);
  }

  // The statements begun on the store's connection while `praca` runs.
  template <class F> std::set<std::string> Prikazy(F&& praca) {
    std::set<std::string> o;
    store->Pouzi([&](Spojenie& db) { return sqlite3_trace_v2(db.Handle(), SQLITE_TRACE_STMT, ZapisPrikaz, &o); });
    praca();
    store->Pouzi([](Spojenie& db) { return sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr); });
    return o;
  }

  std::vector<PrijataSprava> Spravy() const {
    std::vector<PrijataSprava> o;
    for (const auto& u : Druhu(server.Udalosti(), "sprava")) o.push_back(Rozober(u));
    return o;
  }

  DocasnyPriecinok dir;
  Certifikat cert;  // the plain server reads none
  TestovaciSMTPServer server{{.mod = "plain"}, cert};
  std::unique_ptr<Store> store;
  Adresar names{std::vector<ExtNameRow>{{.Ext = "101", .Name = "Novák", .Skupina = "Predaj"},
                                        {.Ext = "102", .Skupina = "Predaj"},
                                        {.Ext = "103", .Name = "Tajná", .Skupina = "Vedenie"},
                                        {.Ext = "104", .Skupina = "Sklad"},
                                        {.Ext = "120", .Name = "Hrubá", .Skupina = "Sklad", .Limit = 10},
                                        {.Ext = "121", .Name = "Mráz", .Skupina = "Vedenie", .Limit = 5}}};
  // The call list leaves out extension 103 and masks the dialled numbers.
  ZobrazenieHovorov sukromie = [](std::vector<Call> h) {
    std::erase_if(h, [](const Call& c) { return c.Ext == "103"; });
    for (Call& c : h) c.Dst = c.Dst.substr(0, 4) + "xxx";
    return h;
  };
  Config cfg;
};

}  // namespace

// The period's allocation that the report and the alerts take is the one of
// its calls in a list, for months, a week across two of them, and the whole.
TEST_F(ZostavyZoZberu, ThePeriodsAllocationIsThatOfItsCallsInAList) {
  const std::pair<const char*, const char*> obdobia[] = {{kJanuar, kFebruar},
                                                         {kFebruar, kMarec},
                                                         {kMarec, kApril},
                                                         {"2026-02-23T00:00:00+01:00", kMarec},
                                                         {"2026-02-23T00:00:00+01:00", "2026-03-02T00:00:00+01:00"},
                                                         {kJanuar, kMaj}};
  for (const auto& [od, po] : obdobia) {
    SCOPED_TRACE(std::string(od) + " " + po);
    auto r = RozuctovanieObdobia(*store, cfg, *names, Kedy(od), Kedy(po));
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_GT(r->Hovorov, 0);
    EXPECT_EQ(Json(*r), Json(ZoZoznamu(Kedy(od), Kedy(po))));
  }
}

// The mail of February: the figures of its text and every attachment to the
// byte as they come from the calls in a list; the alerts of March are those
// of that month's calls in a list.
TEST_F(ZostavyZoZberu, TheMailAndTheAlertsAreThoseOfTheCallsInAList) {
  ASSERT_GT(server.port(), 0);
  const Cas od = Kedy(kFebruar), po = Kedy(kMarec);
  PodkladyZostavy p{*store, *names, sukromie};
  ASSERT_TRUE(PosliZostavu(p, cfg, od, po));

  StranaHovorov s = store->QueryCalls(FilterZoznamu(od, po));
  ASSERT_FALSE(s.chyba);
  std::vector<Call> zoznam = s.hodnota.hovory;
  const Rozuctovanie r = ZostavRozuctovanie(zoznam, cfg, *names);
  ASSERT_TRUE(r.PredajZapnuty);
  ASSERT_GT(r.Sukromne, 0);
  DoplnPredaj(zoznam, cfg, *names);
  const Prekladac t = NovyPrekladac(PlatnyJazyk(cfg.Language));
  const std::string mena = t.Mena(cfg.Currency);

  auto spravy = Spravy();
  ASSERT_EQ(spravy.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> prilohy = {
      {"klapky_20260201.csv", csvKlapky(r, t, mena)},
      {"skupiny_20260201.csv", csvSkupiny(r, t, mena)},
      {"sukromne_20260201.csv", csvSukromne(r, t, mena)},
      {"hovory_20260201.csv", csvHovory(zoznam, *names, sukromie, t, mena, r.PredajZapnuty)}};
  EXPECT_EQ(spravy[0].prilohy, prilohy);
  auto suma = [&](const char* kluc, double v) { return t.T(kluc) + ": " + t.Cislo(v, 2) + " " + mena + "\r\n"; };
  for (const std::string& riadok :
       {t.T("zostava.hovorov") + ": " + std::to_string(r.Hovorov) + "\r\n", suma("suhrn.prevolane", r.Hovorne),
        suma("suhrn.spolu", r.SpoluSDPH), suma("suhrn.sukromne_spolu", r.Sukromne),
        suma("predaj.uctovane_spolu", r.PredajSpoluSDPH)}) {
    EXPECT_NE(spravy[0].text.find(riadok), std::string::npos) << riadok << "\n" << spravy[0].text;
  }

  ASSERT_TRUE(skontrolujLimity(*store, cfg, *names, Kedy("2026-03-20T12:00:00+01:00")));
  const Rozuctovanie marec = ZoZoznamu(Kedy(kMarec), Kedy(kApril));
  std::vector<std::string> predmety;
  for (const ExtSummary& k : marec.PrekroceneLimity) {
    predmety.push_back(t.T("limit.predmet", (*names).Label(k.Ext), k.Cerpanie >= 100 ? 100 : 80));
  }
  // 121 past its limit, then 120 at 85 %.
  ASSERT_EQ(predmety.size(), 2u);
  EXPECT_EQ(marec.PrekroceneLimity[0].Ext, "121");
  EXPECT_EQ(marec.PrekroceneLimity[1].Cerpanie, 85);
  spravy = Spravy();
  ASSERT_EQ(spravy.size(), 1 + predmety.size());
  for (std::size_t i = 0; i < predmety.size(); ++i) {
    EXPECT_EQ(spravy[1 + i].predmet, predmety[i]);
    EXPECT_NE(spravy[1 + i].text.find(t.Cislo(marec.PrekroceneLimity[i].Cost, 2) + " " + mena), std::string::npos);
  }
}

// A report without the call list and the limit check read their period
// without any statement that reads it into a list (the call list's nor the
// allocation's); with the call list attached the list is read.
TEST_F(ZostavyZoZberu, OnlyTheCallListReadsThePeriodIntoAList) {
  ASSERT_GT(server.port(), 0);
  const Cas od = Kedy(kMarec), po = Kedy(kApril);
  const CallFilter f = FilterZoznamu(od, po);
  const std::set<std::string> zoznam = Prikazy([&] { (void)store->QueryCalls(f); });
  const std::set<std::string> naRozuctovanie = Prikazy([&] { (void)store->HovoryNaRozuctovanie(f); });
  const std::set<std::string> zber = Prikazy([&] { ASSERT_TRUE(RozuctovanieObdobia(*store, cfg, *names, od, po)); });
  std::set<std::string> doZoznamu;  // what only the reads into a list run
  for (const auto* m : {&zoznam, &naRozuctovanie}) {
    for (const std::string& sql : *m) {
      if (!zber.count(sql)) doZoznamu.insert(sql);
    }
  }
  ASSERT_FALSE(doZoznamu.empty());
  auto spolocne = [](const std::set<std::string>& a, const std::set<std::string>& b) {
    std::vector<std::string> o;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(o));
    return o;
  };

  PodkladyZostavy p{*store, *names, sukromie};
  Config bezZoznamu = cfg;
  bezZoznamu.Zostavy.Zostavy = {"klapky", "skupiny", "sukromne"};
  const std::set<std::string> zostava = Prikazy([&] { ASSERT_TRUE(PosliZostavu(p, bezZoznamu, od, po)); });
  EXPECT_EQ(spolocne(zostava, doZoznamu), std::vector<std::string>{});
  EXPECT_FALSE(spolocne(zostava, zber).empty());
  const std::set<std::string> limity =
      Prikazy([&] { ASSERT_TRUE(skontrolujLimity(*store, cfg, *names, Kedy("2026-03-20T12:00:00+01:00"))); });
  EXPECT_EQ(spolocne(limity, doZoznamu), std::vector<std::string>{});
  EXPECT_FALSE(spolocne(limity, zber).empty());

  Config lenZoznam = cfg;
  lenZoznam.Zostavy.Zostavy = {"hovory"};
  const std::set<std::string> sZoznamom = Prikazy([&] { ASSERT_TRUE(PosliZostavu(p, lenZoznam, od, po)); });
  EXPECT_FALSE(spolocne(sZoznamom, doZoznamu).empty());
  // The report, two alerts, the report with the list.
  ASSERT_EQ(Spravy().size(), 4u);
  EXPECT_EQ(Spravy()[3].prilohy.at(0).first, "hovory_20260301.csv");
}

// Calls of one second that share the last free minutes of a trunk get them in
// the order the allocation walks the store's read (by the group key), as the
// web summary gives them: the order of a list's equal starts decides nothing.
// (The call list's order of equal starts need not be the same.)
TEST_F(ZostavyZoZberu, CallsOfOneSecondShareTheLastFreeMinutesInTheAllocationsOrder) {
  std::vector<Call> sekunda;
  for (const char* ext : {"110", "111", "112", "109"}) {
    sekunda.push_back(Hovor({.uid = fmt::format("sekunda-{}", ext),
                             .ext = ext,
                             .start = "2026-05-12T10:00:00+02:00",
                             .billsec = 240,
                             .cost = 1.0,
                             .trunk = "C"}));
  }
  ASSERT_FALSE(store->InsertCalls(sekunda).chyba);
  const Cas od = Kedy(kMaj), po = Kedy("2026-06-01T00:00:00+02:00");
  auto r = RozuctovanieObdobia(*store, cfg, *names, od, po);
  ASSERT_TRUE(r) << r.error().text();

  StranaRozuctovania s = store->HovoryNaRozuctovanie(FilterZoznamu(od, po));
  ASSERT_FALSE(s.chyba);
  EXPECT_EQ(Json(*r), Json(ZostavRozuctovanie(s.hodnota.hovory, cfg, *names)));
  // Five free minutes: the first call's four, one of the second's four.
  const std::vector<const HovorRozuctovania*> poradie = PoradieRozuctovania(s.hodnota.hovory);
  ASSERT_EQ(poradie.size(), 4u);
  const double ceny[] = {0, 0.75, 1, 1};
  for (std::size_t i = 0; i < poradie.size(); ++i) {
    auto k =
        std::find_if(r->Klapky.begin(), r->Klapky.end(), [&](const ExtSummary& e) { return e.Ext == poradie[i]->Ext; });
    ASSERT_NE(k, r->Klapky.end());
    EXPECT_EQ(k->Cost, ceny[i]) << k->Ext;
  }

  cfg.Zostavy.Zostavy = {"klapky"};
  PodkladyZostavy p{*store, *names, sukromie};
  ASSERT_TRUE(PosliZostavu(p, cfg, od, po));
  const auto spravy = Spravy();
  ASSERT_EQ(spravy.size(), 1u);
  const Prekladac t = NovyPrekladac(PlatnyJazyk(cfg.Language));
  EXPECT_EQ(spravy[0].prilohy.at(0).second, csvKlapky(*r, t, t.Mena(cfg.Currency)));
}
