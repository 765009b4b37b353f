#include <gtest/gtest.h>

#include <span>

#include "billing/fakturacia.h"
#include "billing/rating.h"
#include "fakturacia_pomocky.h"
#include "pomocky.h"
#include "store/dotazy.h"

using namespace brevlin;
using brevlin::test::Adresar;
using brevlin::test::Hovor;
using brevlin::test::Kedy;

namespace {

Config ZakladnyConfig() {
  Config c;
  c.RoundDecimals = 2;
  return c;
}

}  // namespace

// The tests run in Europe/Bratislava: +01:00 in winter, +02:00 from the last
// Sunday of March to the last Sunday of October.
TEST(ZuctovacieObdobie, BoundariesForEveryStartDay) {
  struct Pripad {
    const char* t;
    int den;
    const char* od;
    const char* po;
  };
  const Pripad pripady[] = {
      // start day 15: before, on and just after the boundary
      {"2026-03-03T10:00:00+01:00", 15, "2026-02-15T00:00:00+01:00", "2026-03-15T00:00:00+01:00"},
      {"2026-03-14T23:59:59+01:00", 15, "2026-02-15T00:00:00+01:00", "2026-03-15T00:00:00+01:00"},
      {"2026-03-15T00:00:00+01:00", 15, "2026-03-15T00:00:00+01:00", "2026-04-15T00:00:00+02:00"},
      // start day 1 across the year end
      {"2025-12-31T23:59:59+01:00", 1, "2025-12-01T00:00:00+01:00", "2026-01-01T00:00:00+01:00"},
      {"2026-01-01T00:00:00+01:00", 1, "2026-01-01T00:00:00+01:00", "2026-02-01T00:00:00+01:00"},
      // start day 28, back into the previous year, and in February of a leap year
      {"2026-01-10T12:00:00+01:00", 28, "2025-12-28T00:00:00+01:00", "2026-01-28T00:00:00+01:00"},
      {"2024-02-27T23:59:59+01:00", 28, "2024-01-28T00:00:00+01:00", "2024-02-28T00:00:00+01:00"},
      {"2024-02-29T12:00:00+01:00", 28, "2024-02-28T00:00:00+01:00", "2024-03-28T00:00:00+01:00"},
      {"2023-02-28T00:00:00+01:00", 28, "2023-02-28T00:00:00+01:00", "2023-03-28T00:00:00+02:00"},
      // month ends with start day 1: the last second of February in a leap year and not
      {"2024-02-29T23:59:59+01:00", 1, "2024-02-01T00:00:00+01:00", "2024-03-01T00:00:00+01:00"},
      {"2025-02-28T23:59:59+01:00", 1, "2025-02-01T00:00:00+01:00", "2025-03-01T00:00:00+01:00"},
      {"2026-04-30T23:59:59+02:00", 1, "2026-04-01T00:00:00+02:00", "2026-05-01T00:00:00+02:00"},
      // out-of-range start days count as 1
      {"2026-03-31T12:00:00+02:00", 31, "2026-03-01T00:00:00+01:00", "2026-04-01T00:00:00+02:00"},
      {"2026-03-31T12:00:00+02:00", 0, "2026-03-01T00:00:00+01:00", "2026-04-01T00:00:00+02:00"},
      {"2026-03-31T12:00:00+02:00", 29, "2026-03-01T00:00:00+01:00", "2026-04-01T00:00:00+02:00"},
      {"2026-03-31T12:00:00+02:00", -3, "2026-03-01T00:00:00+01:00", "2026-04-01T00:00:00+02:00"},
      // daylight saving starts (29 March 2026) and ends (25 October 2026) inside the period
      {"2026-03-29T03:30:00+02:00", 1, "2026-03-01T00:00:00+01:00", "2026-04-01T00:00:00+02:00"},
      {"2026-10-25T02:30:00+01:00", 25, "2026-10-25T00:00:00+02:00", "2026-11-25T00:00:00+01:00"},
      {"2026-10-25T02:30:00+02:00", 26, "2026-09-26T00:00:00+02:00", "2026-10-26T00:00:00+01:00"},
      // a moment given in another offset is placed by the local calendar
      {"2026-03-14T23:30:00Z", 15, "2026-03-15T00:00:00+01:00", "2026-04-15T00:00:00+02:00"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(std::string(p.t) + " den " + std::to_string(p.den));
    auto t = ParsujRFC3339(p.t);
    ASSERT_TRUE(t);
    ZuctovacieObdobie o = ZuctovacieObdobiePre(*t, p.den);
    EXPECT_EQ(FormatujRFC3339(o.Od), p.od);
    EXPECT_EQ(FormatujRFC3339(o.Do), p.po);
    EXPECT_LE(o.Od, *t);
    EXPECT_LT(*t, o.Do);
  }
}

TEST(ZuctovacieObdobie, ConsecutivePeriodsMeetWithoutGap) {
  // Walking a year of periods: each one begins where the one before ended,
  // across both daylight-saving changes.
  for (int den : {1, 15, 28}) {
    ZuctovacieObdobie o = ZuctovacieObdobiePre(Kedy("2026-01-20T12:00:00+01:00"), den);
    for (int i = 0; i < 12; ++i) {
      ZuctovacieObdobie dalsie = ZuctovacieObdobiePre(o.Do, den);
      EXPECT_EQ(dalsie.Od, o.Do) << "den " << den << " krok " << i;
      EXPECT_EQ(dalsie.Od.Rozloz().den, den);
      EXPECT_EQ(dalsie.Od.Rozloz().hodina, 0);
      o = dalsie;
    }
  }
}

TEST(DPH, SplitsOrAddsVat) {
  struct Pripad {
    double sadzba;
    bool sDPH;
    double zaklad;
    double bez, dph, spolu;
  };
  const Pripad pripady[] = {
      {20, true, 12.00, 10.00, 2.00, 12.00},
      {20, false, 10.00, 10.00, 2.00, 12.00},
      {20, false, 10.03, 10.03, 2.01, 12.04},  // VAT 2.006 rounded before it is added
      {23, true, 100.00, 81.30, 18.70, 100.00},
      {20, true, 15.01, 12.51, 2.50, 15.01},  // VAT from the unrounded net 12.5083
      {0, true, 10.005, 10.005, 0, 10.005},   // no rate: as it is, unrounded
      {-5, false, 7.777, 7.777, 0, 7.777},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(testing::Message() << p.sadzba << (p.sDPH ? " s DPH " : " bez DPH ") << p.zaklad);
    Config c;
    c.VATRate = p.sadzba;
    c.PricesWithVAT = p.sDPH;
    RozpisDPH r = dphZoZakladu(p.zaklad, c, 2);
    EXPECT_DOUBLE_EQ(r.bezDPH, p.bez);
    EXPECT_DOUBLE_EQ(r.dph, p.dph);
    EXPECT_DOUBLE_EQ(r.sDPH, p.spolu);
  }
}

TEST(Rozuctovanie, TotalsWithVatBothWaysAndRoundingPerCallOnAndOff) {
  // Three calls of 0.004 and one of 10, plus a monthly fee of 5: rounding
  // each call drops the small ones, rounding the sum keeps a cent of them.
  struct Pripad {
    bool kazdy;
    bool sDPH;
    double hovorne, zaklad, dph, spolu;
  };
  const Pripad pripady[] = {
      {true, false, 10.00, 15.00, 3.00, 18.00},
      {false, false, 10.01, 15.01, 3.00, 18.01},
      {true, true, 10.00, 12.50, 2.50, 15.00},
      {false, true, 10.01, 12.51, 2.50, 15.01},
  };
  std::vector<Call> hovory;
  for (int i = 0; i < 3; ++i) hovory.push_back(Hovor({.ext = "101", .cost = 0.004, .trunk = "A"}));
  hovory.push_back(Hovor({.ext = "102", .cost = 10, .trunk = "A"}));
  Adresar names({});
  for (const auto& p : pripady) {
    SCOPED_TRACE(testing::Message() << "kazdy " << p.kazdy << " s DPH " << p.sDPH);
    Config c = ZakladnyConfig();
    c.VATRate = 20;
    c.PricesWithVAT = p.sDPH;
    c.RoundEachCall = p.kazdy;
    c.Trunks["A"].MonthlyFee = 5;
    Rozuctovanie r = ZostavRozuctovanie(hovory, c, *names);
    EXPECT_DOUBLE_EQ(r.Hovorne, p.hovorne);
    EXPECT_DOUBLE_EQ(r.PausalySpolu, 5);
    EXPECT_DOUBLE_EQ(r.Zaklad, p.zaklad);
    EXPECT_DOUBLE_EQ(r.DPH, p.dph);
    EXPECT_DOUBLE_EQ(r.SpoluSDPH, p.spolu);
    EXPECT_DOUBLE_EQ(r.SadzbaDPH, 20);
    EXPECT_EQ(r.Hovorov, 4);
    EXPECT_EQ(r.BillSec, 240);
  }
}

TEST(Rozuctovanie, FreeMinutesGoToTheEarliestCallsOfTheirTrunk) {
  Config c = ZakladnyConfig();
  c.Trunks["A"] = {.Operator = "Telekom", .FreeMinutes = 100};
  c.Trunks["B"] = {.Operator = "Orange"};
  // Given out of order: the allocation walks them by start time.
  std::vector<Call> hovory = {
      Hovor({.ext = "103", .start = "2026-03-04T09:00:00+01:00", .billsec = 2000, .cost = 2.0, .trunk = "A"}),
      Hovor({.ext = "101", .start = "2026-03-02T09:00:00+01:00", .billsec = 4000, .cost = 4.0, .trunk = "A"}),
      // an unpriced call earlier than all of them consumes nothing
      Hovor({.ext = "104", .start = "2026-03-01T09:00:00+01:00", .billsec = 600, .cost = 0, .trunk = "A"}),
      // a call on another trunk does not touch A's pool
      Hovor({.ext = "104", .start = "2026-03-02T10:00:00+01:00", .billsec = 900, .cost = 1.5, .trunk = "B"}),
      Hovor({.ext = "102", .start = "2026-03-03T09:00:00+01:00", .billsec = 3000, .cost = 3.0, .trunk = "A"}),
  };
  const std::vector<Call> kopia = hovory;
  Adresar names({});
  Rozuctovanie r = ZostavRozuctovanie(hovory, c, *names);

  std::map<std::string, double> naklad;
  for (const auto& k : r.Klapky) naklad[k.Ext] = k.Cost;
  EXPECT_DOUBLE_EQ(naklad["101"], 0.0);  // 4,000 s, all free (6,000 s in the pool)
  EXPECT_DOUBLE_EQ(naklad["102"], 1.0);  // 2,000 s left: pays for 1,000 of its 3,000 s
  EXPECT_DOUBLE_EQ(naklad["103"], 2.0);  // the pool is empty
  EXPECT_DOUBLE_EQ(naklad["104"], 1.5);
  EXPECT_DOUBLE_EQ(r.Hovorne, 4.5);

  ASSERT_EQ(r.VolneMinuty.size(), 1u);
  EXPECT_EQ(r.VolneMinuty[0].Trunk, "A");
  EXPECT_EQ(r.VolneMinuty[0].Operator, "Telekom");
  EXPECT_EQ(r.VolneMinuty[0].KDispozicii, 100);
  EXPECT_EQ(r.VolneMinuty[0].Minute, 100);
  EXPECT_TRUE(r.Pausaly.empty());

  // The list passed in is left as it was.
  ASSERT_EQ(hovory.size(), kopia.size());
  for (std::size_t i = 0; i < hovory.size(); ++i) EXPECT_EQ(hovory[i].Ext, kopia[i].Ext);
}

TEST(VolneMinuty, PoolsPerTrunkOrSharedAndWholeMinutesUsed) {
  std::map<std::string, TrunkConfig> linky;
  linky["A"].FreeMinutes = 2;
  linky["B"].FreeMinutes = 0;
  volneMinuty v = volneMinutyLiniek(linky);
  Call a = Hovor({.billsec = 90, .cost = 0.9, .trunk = "A"});
  EXPECT_DOUBLE_EQ(v.uplatni(a, 0.9), 0.0);
  EXPECT_EQ(v.minute("A"), 1);  // 90 s used: one whole minute
  // 30 s left for a 90-second call: pays 60 of its 90 seconds
  EXPECT_NEAR(v.uplatni(a, 0.9), 0.6, 1e-12);
  EXPECT_EQ(v.minute("A"), 2);
  Call b = Hovor({.billsec = 60, .cost = 1, .trunk = "B"});
  EXPECT_DOUBLE_EQ(v.uplatni(b, 1), 1);
  EXPECT_EQ(v.minute("B"), 0);
  // No billed time: nothing consumed, the price unchanged.
  volneMinuty w = volneMinutyLiniek(linky);
  Call nula = Hovor({.billsec = 0, .cost = 0.5, .trunk = "A"});
  EXPECT_DOUBLE_EQ(w.uplatni(nula, 0.5), 0.5);
  EXPECT_EQ(w.minute("A"), 0);

  // One shared pool spends across trunks.
  volneMinuty s = volneMinuty::Spolocne(1);
  EXPECT_DOUBLE_EQ(s.uplatni(Hovor({.billsec = 40, .trunk = "A"}), 0.4), 0.0);
  EXPECT_NEAR(s.uplatni(Hovor({.billsec = 40, .trunk = "B"}), 0.4), 0.2, 1e-12);
  EXPECT_EQ(s.minute(""), 1);
}

TEST(Rozuctovanie, EmptyListWithTwoFeesGivesOnlyTheFeeRows) {
  Config c = ZakladnyConfig();
  c.Trunks["Orange"] = {.Operator = "Orange SK", .MonthlyFee = 12.5};
  c.Trunks["A-linka"] = {.Operator = "", .MonthlyFee = 7.25, .FreeMinutes = 50};
  c.Trunks["Nic"] = {};
  Adresar names({});
  Rozuctovanie r = ZostavRozuctovanie(std::vector<Call>{}, c, *names);
  EXPECT_TRUE(r.Klapky.empty());
  EXPECT_TRUE(r.Skupiny.empty());
  ASSERT_EQ(r.Pausaly.size(), 2u);
  EXPECT_EQ(r.Pausaly[0].Trunk, "A-linka");
  EXPECT_EQ(r.Pausaly[1].Trunk, "Orange");
  EXPECT_EQ(r.Pausaly[1].Operator, "Orange SK");
  EXPECT_DOUBLE_EQ(r.PausalySpolu, 19.75);
  EXPECT_DOUBLE_EQ(r.Zaklad, 19.75);
  ASSERT_EQ(r.VolneMinuty.size(), 1u);
  EXPECT_EQ(r.VolneMinuty[0].Minute, 0);

  nlohmann::ordered_json j = r;
  EXPECT_TRUE(j["klapky"].is_null());
  EXPECT_TRUE(j["skupiny"].is_null());
  EXPECT_TRUE(j["prekrocene_limity"].is_null());
  EXPECT_EQ(j["pausaly"][0], (nlohmann::ordered_json{{"trunk", "A-linka"}, {"operator", ""}, {"suma", 7.25}}));
  EXPECT_EQ(j["volne_minuty"][0]["k_dispozicii"], 50);
  EXPECT_FALSE(j.contains("predaj_hovorne"));
  EXPECT_EQ(j["predaj_zapnuty"], false);
}

TEST(Rozuctovanie, ExtensionsDepartmentsAndLimits) {
  Adresar names({
      {.Ext = "101", .Name = "Novák", .Skupina = "Sklad", .Limit = 50},
      {.Ext = "102", .Name = "Hrubá", .Skupina = "Obchod", .Limit = 10},
      {.Ext = "103", .Name = "Malý", .Skupina = "Sklad", .Limit = 100},
      {.Ext = "104", .Name = "Bez limitu", .Skupina = "Účtovníctvo"},
  });
  std::vector<Call> hovory = {
      Hovor({.ext = "101", .billsec = 100, .cost = 40.004}),
      Hovor({.ext = "102", .billsec = 200, .cost = 5, .sukromny = true}),
      Hovor({.ext = "102", .billsec = 0, .cost = 0, .status = "NO ANSWER"}),
      Hovor({.ext = "102", .billsec = 300, .cost = 7}),
      Hovor({.ext = "103", .billsec = 50, .cost = 79.4}),
      Hovor({.ext = "104", .billsec = 10, .cost = 500}),
      Hovor({.ext = "", .billsec = 20, .cost = 0.5, .sukromny = true}),
  };
  Rozuctovanie r = ZostavRozuctovanie(hovory, ZakladnyConfig(), *names);

  ASSERT_EQ(r.Klapky.size(), 5u);
  std::vector<std::string> poradie;
  for (const auto& k : r.Klapky) poradie.push_back(k.Ext);
  EXPECT_EQ(poradie, (std::vector<std::string>{"104", "103", "101", "102", ""}));

  const ExtSummary& k101 = r.Klapky[2];
  EXPECT_EQ(k101.Name, "Novák");
  EXPECT_DOUBLE_EQ(k101.Cost, 40.0);
  EXPECT_DOUBLE_EQ(k101.Cerpanie, 80);
  const ExtSummary& k102 = r.Klapky[3];
  EXPECT_EQ(k102.Calls, 3);
  EXPECT_EQ(k102.Answered, 2);
  EXPECT_EQ(k102.BillSec, 500);
  EXPECT_DOUBLE_EQ(k102.Cost, 12);
  EXPECT_DOUBLE_EQ(k102.Sukromne, 5);
  EXPECT_EQ(k102.SukromnychHovor, 1);
  EXPECT_DOUBLE_EQ(k102.Cerpanie, 120);
  EXPECT_DOUBLE_EQ(r.Klapky[1].Cerpanie, 79);  // 79.4 of 100
  EXPECT_DOUBLE_EQ(r.Klapky[0].Cerpanie, 0);   // no limit
  EXPECT_EQ(r.Klapky[4].Skupina, "");

  // 80 % and more, highest use first; none without a limit.
  ASSERT_EQ(r.PrekroceneLimity.size(), 2u);
  EXPECT_EQ(r.PrekroceneLimity[0].Ext, "102");
  EXPECT_EQ(r.PrekroceneLimity[1].Ext, "101");

  // Departments by name, bytewise; the row without one belongs to none.
  ASSERT_EQ(r.Skupiny.size(), 3u);
  EXPECT_EQ(r.Skupiny[0].Skupina, "Obchod");
  EXPECT_EQ(r.Skupiny[1].Skupina, "Sklad");
  EXPECT_EQ(r.Skupiny[2].Skupina, "Účtovníctvo");
  EXPECT_EQ(r.Skupiny[1].Klapiek, 2);
  EXPECT_EQ(r.Skupiny[1].Calls, 2);
  EXPECT_EQ(r.Skupiny[1].BillSec, 150);
  EXPECT_DOUBLE_EQ(r.Skupiny[1].Cost, 119.4);
  EXPECT_DOUBLE_EQ(r.Skupiny[0].Sukromne, 5);

  EXPECT_DOUBLE_EQ(r.Hovorne, 631.9);
  EXPECT_DOUBLE_EQ(r.Sukromne, 5.5);
  EXPECT_EQ(r.Hovorov, 7);
  EXPECT_FALSE(r.PredajZapnuty);
}

TEST(Rozuctovanie, JsonKeysOfRows) {
  Adresar names({{.Ext = "101", .Name = "Novák", .Skupina = "Sklad", .Limit = 50}});
  Rozuctovanie r = ZostavRozuctovanie({Hovor({.ext = "101", .billsec = 61, .cost = 1.234})}, ZakladnyConfig(), *names);
  nlohmann::ordered_json j = r;
  EXPECT_EQ(j["klapky"][0].dump(),
            R"({"ext":"101","name":"Novák","skupina":"Sklad","calls":1,"answered":1,"billsec":61,"cost":1.23,)"
            R"("sukromne":0.0,"sukromnych_hovorov":0,"limit":50.0,"cerpanie":2.0})");
  EXPECT_EQ(j["skupiny"][0].dump(),
            R"({"skupina":"Sklad","klapiek":1,"calls":1,"billsec":61,"cost":1.23,"sukromne":0.0})");
  std::vector<std::string> kluce;
  for (auto it = j.begin(); it != j.end(); ++it) kluce.push_back(it.key());
  EXPECT_EQ(kluce, (std::vector<std::string>{"klapky", "skupiny", "pausaly", "volne_minuty", "hovorne", "pausaly_spolu",
                                             "zaklad", "dph", "spolu_s_dph", "sadzba_dph", "hovorov", "billsec",
                                             "sukromne", "prekrocene_limity", "predaj_zapnuty"}));
}

TEST(Zaokruhlenie, HalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(ZaokruhliNa(2.5, 0), 3);
  EXPECT_DOUBLE_EQ(ZaokruhliNa(-2.5, 0), -3);
  EXPECT_DOUBLE_EQ(ZaokruhliNa(1.234, -1), 1);
}

TEST(Rozuctovanie, ReadFromTheStoreGivesTheSameAllocationAsTheCallList) {
  brevlin::test::DocasnyPriecinok dir;
  auto store = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();
  std::vector<Call> hovory;
  const char* casy[] = {"2026-02-28T23:59:59+01:00", "2026-03-01T00:00:00+01:00", "2026-03-15T12:00:00+01:00",
                        "2026-03-29T03:30:00+02:00", "2026-03-31T23:59:59+02:00", "2026-04-01T00:00:00+02:00"};
  int i = 0;
  for (const char* t : casy) {
    Call c = Hovor({.ext = std::to_string(101 + i % 2),
                    .start = t,
                    .billsec = 60 + i,
                    .cost = 0.1 * (i + 1),
                    .trunk = i % 2 ? "B" : "A",
                    .sukromny = i == 2});
    c.UniqueID = fmt::format("t-{}", i++);
    hovory.push_back(c);
  }
  hovory[3].Direction = "in";
  hovory[3].Status = "NO ANSWER";
  ASSERT_FALSE((*store)->InsertCalls(hovory).chyba);
  CallFilter zmaz;
  zmaz.From = Kedy("2026-03-15T12:00:00+01:00");
  zmaz.To = zmaz.From.PridajSekundy(1);
  ASSERT_TRUE((*store)->ZmazHovory(zmaz, "test"));

  Config c = ZakladnyConfig();
  c.Trunks["A"].FreeMinutes = 1;
  Adresar names({{.Ext = "101", .Name = "Novák", .Skupina = "Sklad", .Limit = 1}});
  const ZuctovacieObdobie o = ZuctovacieObdobiePre(Kedy("2026-03-10T00:00:00+01:00"), 1);
  CallFilter f;
  f.From = o.Od;
  f.To = o.Do;
  f.Limit = 1'000'000;
  StranaRozuctovania strucne = (*store)->HovoryNaRozuctovanie(f);
  StranaHovorov plne = (*store)->QueryCalls(f);
  ASSERT_FALSE(strucne.chyba);
  ASSERT_FALSE(plne.chyba);
  // Inside the period and not deleted: the calls at 1 March 00:00, 29 and 31 March.
  ASSERT_EQ(strucne.hodnota.hovory.size(), 3u);
  EXPECT_EQ(strucne.hodnota.spolu, 3);
  EXPECT_EQ(nlohmann::ordered_json(ZostavRozuctovanie(strucne.hodnota.hovory, c, *names)).dump(),
            nlohmann::ordered_json(ZostavRozuctovanie(plne.hodnota.hovory, c, *names)).dump());
  std::sort(strucne.hodnota.hovory.begin(), strucne.hodnota.hovory.end(),
            [](const HovorRozuctovania& a, const HovorRozuctovania& b) { return a.Start < b.Start; });
  const HovorRozuctovania& in = strucne.hodnota.hovory[1];
  EXPECT_EQ(in.Ext, "102");
  EXPECT_EQ(in.Direction, "in");
  EXPECT_EQ(in.Status, "NO ANSWER");
  EXPECT_EQ(in.Trunk, "B");
  EXPECT_EQ(in.BillSec, 63);
  EXPECT_DOUBLE_EQ(in.Cost, 0.4);
  EXPECT_EQ(in.Dst, "0903123456");
  EXPECT_EQ(FormatujRFC3339(in.Start), "2026-03-29T01:30:00Z");  // 03:30 summer time

  // The filter's conditions hold as in the call list.
  f.Ext = "101";
  EXPECT_EQ((*store)->HovoryNaRozuctovanie(f).hodnota.hovory.size(), 1u);
  f.Ext.clear();
  f.Zmazane = true;
  ASSERT_EQ((*store)->HovoryNaRozuctovanie(f).hodnota.hovory.size(), 1u);
  EXPECT_TRUE((*store)->HovoryNaRozuctovanie(f).hodnota.hovory[0].Sukromny);
}

namespace {

// One stored leg of the grouped-read tests; without `uid` the leg is named
// by its place in the list.
struct Noha {
  const char* uid;
  const char* ext;
  const char* start;
  const char* smer;
  const char* stav;
  std::int64_t billsec;
  double cena;
  const char* linked;
  const char* trunk = "A";
  bool sukromny = false;
};

std::vector<Call> Nohy(std::span<const Noha> nohy) {
  std::vector<Call> hovory;
  for (const Noha& n : nohy) {
    Call c = Hovor({.ext = n.ext,
                    .start = n.start,
                    .billsec = n.billsec,
                    .cost = n.cena,
                    .trunk = n.trunk,
                    .direction = n.smer,
                    .status = n.stav,
                    .sukromny = n.sukromny});
    c.UniqueID = n.uid != nullptr ? n.uid : fmt::format("u{}", hovory.size());
    c.LinkedID = n.linked;
    hovory.push_back(c);
  }
  return hovory;
}

}  // namespace

TEST(Rozuctovanie, GroupedReadCountsARingGroupCallOnceAsTheCallListDoes) {
  brevlin::test::DocasnyPriecinok dir;
  auto store = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();
  // One incoming call rung at three extensions (two did not answer), passed
  // on by an outgoing leg with the same linked ID; a transfer of two
  // outgoing legs; and calls of their own.
  const Noha nohy[] = {
      {"r1", "101", "2026-03-10T10:00:00+01:00", "in", "NO ANSWER", 0, 0, "L1"},
      {"r2", "102", "2026-03-10T10:00:00+01:00", "in", "ANSWERED", 95, 0, "L1"},
      {"r3", "103", "2026-03-10T10:00:01+01:00", "in", "NO ANSWER", 0, 0, "L1"},
      {"r4", "102", "2026-03-10T10:01:00+01:00", "out", "ANSWERED", 30, 0.25, "L1"},
      {"p1", "104", "2026-03-11T09:00:00+01:00", "out", "ANSWERED", 60, 0.10, "L2"},
      {"p2", "105", "2026-03-11T09:01:00+01:00", "out", "ANSWERED", 120, 0.20, "L2"},
      {"s1", "101", "2026-03-12T09:00:00+01:00", "out", "ANSWERED", 61, 0.07, ""},
      {"s2", "101", "2026-03-12T09:05:00+01:00", "in", "ANSWERED", 10, 0, ""},
  };
  ASSERT_FALSE((*store)->InsertCalls(Nohy(nohy)).chyba);
  auto tvar = [](const auto& v) {
    std::vector<std::string> o;
    for (const auto& c : v) {
      o.push_back(fmt::format("{} {} {} {} {} {:.4f} {} {}", c.Ext, FormatujRFC3339(c.Start.UTC()), c.Direction,
                              c.Status, c.BillSec, c.Cost, c.Trunk, c.Zaznamov));
    }
    std::sort(o.begin(), o.end());
    return o;
  };
  Config cfg = ZakladnyConfig();
  Adresar names({{.Ext = "102", .Name = "Hrubá", .Skupina = "Vedenie", .Limit = 1}});
  struct Pripad {
    bool zoskupit, prepojene;
    std::string ext;
    std::size_t hovorov;
  } pripady[] = {
      {false, false, "", 8},   {true, false, "", 6},   {true, true, "", 4},
      {true, false, "101", 3}, {true, true, "102", 1}, {false, false, "102", 2},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(fmt::format("zoskupit {} prepojene {} klapka {}", p.zoskupit, p.prepojene, p.ext));
    CallFilter f;
    f.From = Kedy("2026-03-01T00:00:00+01:00");
    f.To = Kedy("2026-04-01T00:00:00+02:00");
    f.Limit = 1'000'000;
    f.Zoskupit = p.zoskupit;
    f.ZoskupitPrepojene = p.prepojene;
    f.Ext = p.ext;
    StranaRozuctovania strucne = (*store)->HovoryNaRozuctovanie(f);
    StranaHovorov plne = (*store)->QueryCalls(f);
    ASSERT_FALSE(strucne.chyba);
    ASSERT_FALSE(plne.chyba);
    EXPECT_EQ(strucne.hodnota.hovory.size(), p.hovorov);
    EXPECT_EQ(tvar(strucne.hodnota.hovory), tvar(plne.hodnota.hovory));
    EXPECT_EQ(nlohmann::ordered_json(ZostavRozuctovanie(strucne.hodnota.hovory, cfg, *names)).dump(),
              nlohmann::ordered_json(ZostavRozuctovanie(plne.hodnota.hovory, cfg, *names)).dump());
  }
}

// The grouped read of the allocation against the one-statement GROUP BY that
// defines it: the same calls, each sum to the last bit, and in the order the
// allocation walks them the same order as the statement's calls walked by
// start (calls of one second in the order of their keys). The legs are
// stored so that the rules show: equal scores (the first leg read wins), a
// leg without an extension, sums whose order of adding shows in the last bit,
// row ids on both sides of 10 (the key "z:10" sorts before "z:9"), two calls
// at one second on a trunk with one free minute, and legs written around the
// store whose scores only SQLite can tell (a start with an offset, one with a
// small "t" that SQLite cannot read, a billed time in floating point).
TEST(Rozuctovanie, TheGroupedReadGivesTheCallsOfThePlainGroupByInItsOrder) {
  brevlin::test::DocasnyPriecinok dir;
  auto store = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();
  const Noha nohy[] = {
      // Equal scores: the first leg read stands for the call.
      {nullptr, "102", "2026-03-10T10:00:00+01:00", "in", "NO ANSWER", 0, 0, "Q1", "B"},
      {nullptr, "101", "2026-03-10T10:00:00+01:00", "in", "NO ANSWER", 0, 0, "Q1", "B"},
      {nullptr, "103", "2026-03-10T10:00:00+01:00", "in", "NO ANSWER", 0, 0, "Q1", "B"},
      // Without an extension a leg scores lower.
      {nullptr, "", "2026-03-11T08:00:00+01:00", "in", "ANSWERED", 50, 0, "Q2", "B"},
      {nullptr, "105", "2026-03-11T08:00:05+01:00", "in", "ANSWERED", 40, 0, "Q2", "B", true},
      {nullptr, "104", "2026-03-11T08:00:05+01:00", "in", "ANSWERED", 40, 0, "Q2", "B"},
      // Outgoing legs summed only when every linked leg groups: 0.1 + 0.2 + 0.3 in this order.
      {nullptr, "106", "2026-03-12T09:00:00+01:00", "out", "ANSWERED", 60, 0.1, "T1", "A"},
      {nullptr, "107", "2026-03-12T09:01:00+01:00", "out", "ANSWERED", 60, 0.2, "T1", "A"},
      // One second, one free minute (row ids 9 and 10).
      {nullptr, "108", "2026-03-13T12:00:00+01:00", "out", "ANSWERED", 90, 0.7, "", "A"},
      {nullptr, "109", "2026-03-13T12:00:00+01:00", "out", "ANSWERED", 90, 0.9, "", "A"},
      {nullptr, "106", "2026-03-12T09:02:00+01:00", "out", "ANSWERED", 60, 0.3, "T1", "A"},
      // Joins T1 when every linked leg groups.
      {nullptr, "101", "2026-03-14T12:00:00+01:00", "in", "ANSWERED", 30, 0, "T1", "B"},
      {nullptr, "110", "2026-03-15T12:00:00+01:00", "internal", "ANSWERED", 20, 0, "", ""},
      // Deleted below.
      {nullptr, "110", "2026-03-16T12:00:00+01:00", "out", "ANSWERED", 20, 0.05, "", "A"},
  };

  ASSERT_FALSE((*store)->InsertCalls(Nohy(nohy)).chyba);
  // A hundred calls of their own in one second (row ids 15 to 114): keys of
  // one, two and three digits, "z:10" before "z:100" before "z:11".
  std::vector<Call> dalsie;
  for (int i = 0; i < 100; ++i) {
    dalsie.push_back(Hovor({.uid = fmt::format("d{}", i),
                            .ext = "120",
                            .start = "2026-03-20T12:00:00+01:00",
                            .billsec = 10 + i,
                            .cost = 0.01,
                            .trunk = "A"}));
  }
  ASSERT_FALSE((*store)->InsertCalls(dalsie).chyba);
  // Legs rewritten around the store: a start with an offset, a billed time
  // in floating point, starts SQLite cannot read; linked IDs that are empty
  // blobs (never the empty text, so they group, under one key); a direction
  // that is a blob of the letters "in" (not the text 'in').
  const Noha cudzie[] = {
      {"c0", "111", "2026-03-18T10:00:00+01:00", "in", "ANSWERED", 10, 0, "Q3", "B"},
      {"c1", "112", "2026-03-18T10:00:00+01:00", "in", "ANSWERED", 10, 0, "Q3", "B"},
      {"c2", "113", "2026-03-18T10:00:00+01:00", "in", "ANSWERED", 10, 0, "Q3", "B"},
      {"c3", "114", "2026-03-19T10:00:00+01:00", "in", "ANSWERED", 10, 0, "Q4", "B"},
      {"c4", "115", "2026-03-19T10:00:00+01:00", "in", "ANSWERED", 10, 0, "Q4", "B"},
      {"c5", "116", "2026-03-21T10:00:00+01:00", "in", "ANSWERED", 10, 0, "Q5", "B"},
      {"c6", "117", "2026-03-21T10:00:01+01:00", "in", "ANSWERED", 20, 0, "Q5", "B"},
      {"c7", "118", "2026-03-21T10:00:02+01:00", "in", "ANSWERED", 30, 0, "Q6", "B"},
      {"c8", "119", "2026-03-21T10:00:03+01:00", "in", "ANSWERED", 40, 0, "Q6", "B"},
  };
  ASSERT_FALSE((*store)->InsertCalls(Nohy(cudzie)).chyba);
  ASSERT_TRUE((*store)->Pouzi([](Spojenie& db) {
    return db.Vykonaj("UPDATE calls SET start_time = '2026-03-18T10:00:30+01:00' WHERE ext = '111'") &&
           db.Vykonaj("UPDATE calls SET billsec = 10.5 WHERE ext = '112'") &&
           db.Vykonaj("UPDATE calls SET start_time = '2026-03-18t08:59:00Z', billsec = 90 WHERE ext = '113'") &&
           db.Vykonaj("UPDATE calls SET start_time = '2026-03-19t09:00:00Z' WHERE ext IN ('114', '115')") &&
           db.Vykonaj("UPDATE calls SET linked_id = X'' WHERE ext IN ('116', '117')") &&
           db.Vykonaj("UPDATE calls SET direction = X'696E' WHERE ext = '118'");
  }));
  CallFilter zmaz;
  zmaz.From = Kedy("2026-03-16T12:00:00+01:00");
  zmaz.To = zmaz.From.PridajSekundy(1);
  ASSERT_TRUE((*store)->ZmazHovory(zmaz, "test"));

  auto riadok = [](const std::string& ext, const Cas& start, const std::string& smer, const std::string& stav,
                   std::int64_t billsec, double cena, const std::string& trunk, bool sukromny, std::int64_t pocet) {
    return fmt::format("{} {} {} {} {} {} {} {} {}", ext, FormatujRFC3339(start.UTC()), smer, stav, billsec, cena,
                       trunk, sukromny, pocet);
  };
  // The definition: one statement, SQLite's own grouping and sums, its
  // calls in the order the allocation takes them in.
  auto skupinyVSQL = [&](const CallFilter& f) {
    std::vector<std::pair<Cas, std::string>> riadky;
    const Podmienka pod = podmienka(f);
    (*store)->Pouzi([&](Spojenie& db) {
      auto p = db.Priprav(
          "SELECT ext, start_time, direction, dst, status, CASE WHEN direction='in' THEN billsec ELSE SUM(billsec) "
          "END, SUM(cost), COALESCE(trunk,''), COALESCE(private,0), COUNT(*), MAX(" +
          dotazy::Skore() + ") FROM " + dotazy::Zdroj(f) + " " + pod.text + " GROUP BY " + dotazy::KlucSkupiny(f));
      EXPECT_TRUE(p) << p.error().text();
      if (!p || !p->NaviazVsetky(pod.argumenty)) return false;
      while (auto k = p->Krok()) {
        if (!*k) break;
        const Cas start = casZDB(p->TextAleboNull(1));
        riadky.emplace_back(start, riadok(p->Text(0), start, p->Text(2), p->Text(4), p->Cislo(5), p->Realne(6),
                                          p->Text(7), p->Cislo(8) == 1, p->Cislo(9)));
      }
      return true;
    });
    std::stable_sort(riadky.begin(), riadky.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> o;
    for (auto& r : riadky) o.push_back(std::move(r.second));
    return o;
  };
  Config cfg = ZakladnyConfig();
  cfg.Trunks["A"].FreeMinutes = 1;
  Adresar names({{.Ext = "108", .Name = "Malá", .Skupina = "Sklad", .Limit = 1}});
  struct Pripad {
    bool prepojene;
    std::string ext;
    std::size_t hovorov;
  } pripady[] = {{false, "", 114}, {true, "", 110}, {true, "101", 2}, {false, "106", 2}, {true, "113", 1}};
  for (const auto& p : pripady) {
    SCOPED_TRACE(fmt::format("prepojene {} klapka {}", p.prepojene, p.ext));
    CallFilter f;
    f.From = Kedy("2026-03-01T00:00:00+01:00");
    f.To = Kedy("2026-04-01T00:00:00+02:00");
    f.Zoskupit = true;
    f.ZoskupitPrepojene = p.prepojene;
    f.Ext = p.ext;
    StranaRozuctovania s = (*store)->HovoryNaRozuctovanie(f);
    ASSERT_FALSE(s.chyba);
    EXPECT_EQ(s.hodnota.spolu, static_cast<std::int64_t>(p.hovorov));
    std::stable_sort(s.hodnota.hovory.begin(), s.hodnota.hovory.end(), PredVRozuctovani);
    std::vector<std::string> precitane;
    for (const HovorRozuctovania& c : s.hodnota.hovory) {
      precitane.push_back(
          riadok(c.Ext, c.Start, c.Direction, c.Status, c.BillSec, c.Cost, c.Trunk, c.Sukromny, c.Zaznamov));
    }
    const std::vector<std::string> ocakavane = skupinyVSQL(f);
    EXPECT_EQ(precitane.size(), p.hovorov);
    EXPECT_EQ(precitane, ocakavane);
  }
  // Who spends the free minute follows the same order: the call with row id
  // 10 ("z:10") before the one with id 9.
  CallFilter f;
  f.From = Kedy("2026-03-13T00:00:00+01:00");
  f.To = Kedy("2026-03-14T00:00:00+01:00");
  f.Zoskupit = true;
  Rozuctovanie r = ZostavRozuctovanie((*store)->HovoryNaRozuctovanie(f).hodnota.hovory, cfg, *names);
  ASSERT_EQ(r.Klapky.size(), 2u);
  EXPECT_EQ(r.Klapky[0].Ext, "108");
  EXPECT_DOUBLE_EQ(r.Klapky[0].Cost, 0.7);
  EXPECT_EQ(r.Klapky[1].Ext, "109");
  EXPECT_DOUBLE_EQ(r.Klapky[1].Cost, 0.3);  // 30 of its 90 s not covered
}
