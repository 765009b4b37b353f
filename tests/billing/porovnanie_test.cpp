// The tariff comparison as a computation: a small month whose every row is
// stated to the cent, the billing months a period touches, the order of the
// groups with the rest, and the refusals.
#include "billing/porovnanie.h"

#include <gtest/gtest.h>

#include "fakturacia_pomocky.h"

namespace brevlin {
namespace {

using test::Hovor;
using test::NovyHovor;

Call Odchadzajuci(const char* start, const std::string& trunk, const std::string& dst, std::int64_t billsec,
                  double cost, const std::string& nazov) {
  return Hovor(
      {.ext = "100", .start = start, .billsec = billsec, .cost = cost, .dst_name = nazov, .trunk = trunk, .dst = dst});
}

class TarifnePorovnanie : public ::testing::Test {
protected:
  void SetUp() override {
    // A: mobile and fixed lines only; B: one rate for every number.
    test::Zapis(dir / "a.csv",
                "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n09;Mobil;A;0.10;0;60;60\n"
                "02;Pevna;A;0.05;0;60;60\n");
    test::Zapis(dir / "b.csv", "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n;Vsetko;B;0.50;0;60;60\n");
    cfg.VATRate = 20;
    cfg.Trunks["O2"] = TrunkConfig{"O2", "", 10, 0};
    cfg.Trunks["T"] = TrunkConfig{"T", "", 5, 1};
  }
  Alternativa A(double pausal = 8, int volne = 2) { return {"A", dir / "a.csv", pausal, volne}; }
  Alternativa B() { return {"B", dir / "b.csv", 0, 0}; }

  test::DocasnyPriecinok dir;
  Config cfg;
  test::Adresar names{std::vector<ExtNameRow>{}};
};

TEST_F(TarifnePorovnanie, ASmallMonthComesOutToTheCent) {
  std::vector<Call> hovory = {
      // Given out of order: the comparison sorts by start.
      Odchadzajuci("2026-01-12T10:00:00+01:00", "T", "00431234567", 60, 1.00, "Rakusko"),
      Odchadzajuci("2026-01-10T10:00:00+01:00", "O2", "0903111222", 120, 0.30, "Mobil"),
      Odchadzajuci("2026-01-10T11:00:00+01:00", "O2", "0903111333", 61, 0.20, "Mobil"),
      Odchadzajuci("2026-01-11T10:00:00+01:00", "T", "0212345678", 300, 0.25, "Pevna"),
      Hovor(NovyHovor{
          .ext = "100", .start = "2026-01-11T12:00:00+01:00", .billsec = 100, .trunk = "O2", .direction = "in"}),
      Hovor(NovyHovor{
          .ext = "100", .start = "2026-01-11T13:00:00+01:00", .billsec = 0, .trunk = "O2", .status = "NO ANSWER"}),
  };
  auto v = Porovnaj(hovory, test::Kedy("2026-01-01T00:00:00+01:00"), test::Kedy("2026-02-01T00:00:00+01:00"), cfg,
                    *names, {A(), B()});
  ASSERT_TRUE(v.has_value()) << v.error().text();
  const Porovnanie& p = *v;
  EXPECT_EQ(p.Od, "2026-01-01");
  EXPECT_EQ(p.Do, "2026-01-31");
  EXPECT_EQ(p.Mesiacov, 1);
  EXPECT_EQ(p.Hovorov, 4);
  EXPECT_EQ(p.SadzbaDPH, 20);

  // The actual side: the pool of T's free minute takes 60 of the 300 s of
  // the fixed-line call (0.25 -> 0.20); fees 10 + 5.
  // A: its two shared free minutes cover the first mobile call; the call
  // abroad has no rule. B prices everything at 0.50 a started minute.
  struct Riadok {
    std::string nazov;
    double hovorne, pausaly, zaklad, dph, spolu, rozdiel, pct;
    std::int64_t neocHovorov, neocMinut;
    double neocNaklad;
  };
  const std::vector<Riadok> ocakavane = {
      {"Skutočnosť", 1.70, 15, 16.70, 3.34, 20.04, 0, 0, 0, 0, 0},
      {"A", 0.45, 8, 8.45, 1.69, 10.14, -8.25, -49.4, 1, 1, 1.00},
      {"B", 5.00, 0, 5.00, 1.00, 6.00, -11.70, -70.1, 0, 0, 0},
  };
  ASSERT_EQ(p.Riadky.size(), ocakavane.size());
  for (std::size_t i = 0; i < ocakavane.size(); ++i) {
    const auto& o = ocakavane[i];
    const auto& r = p.Riadky[i];
    SCOPED_TRACE(o.nazov);
    EXPECT_EQ(r.Nazov, o.nazov);
    EXPECT_EQ(r.Skutocnost, i == 0);
    EXPECT_DOUBLE_EQ(r.Hovorne, o.hovorne);
    EXPECT_DOUBLE_EQ(r.Pausaly, o.pausaly);
    EXPECT_DOUBLE_EQ(r.Zaklad, o.zaklad);
    EXPECT_DOUBLE_EQ(r.DPH, o.dph);
    EXPECT_DOUBLE_EQ(r.SpoluSDPH, o.spolu);
    EXPECT_DOUBLE_EQ(r.RozdielAbs, o.rozdiel);
    EXPECT_DOUBLE_EQ(r.RozdielPct, o.pct);
    EXPECT_EQ(r.NeoceneneHovorov, o.neocHovorov);
    EXPECT_EQ(r.NeoceneneMinut, o.neocMinut);
    EXPECT_DOUBLE_EQ(r.NeoceneneNaklad, o.neocNaklad);
  }

  struct Skupina {
    std::string nazov;
    std::int64_t hovorov, minuty;
    double naklad;
    std::vector<double> alternativy;
  };
  auto porovnaj = [](const std::vector<PorovnanieSkupina>& s, const std::vector<Skupina>& o) {
    ASSERT_EQ(s.size(), o.size());
    for (std::size_t i = 0; i < o.size(); ++i) {
      SCOPED_TRACE(o[i].nazov);
      EXPECT_EQ(s[i].Nazov, o[i].nazov);
      EXPECT_FALSE(s[i].Ostatne);
      EXPECT_EQ(s[i].Hovorov, o[i].hovorov);
      EXPECT_EQ(s[i].Minuty, o[i].minuty);
      EXPECT_DOUBLE_EQ(s[i].Naklad, o[i].naklad);
      ASSERT_EQ(s[i].Alternativy.size(), o[i].alternativy.size());
      for (std::size_t a = 0; a < o[i].alternativy.size(); ++a)
        EXPECT_DOUBLE_EQ(s[i].Alternativy[a], o[i].alternativy[a]);
    }
  };
  porovnaj(
      p.Destinacie,
      {{"Rakusko", 1, 1, 1.00, {0, 0.50}}, {"Mobil", 2, 4, 0.50, {0.20, 2.00}}, {"Pevna", 1, 5, 0.20, {0.25, 2.50}}});
  porovnaj(p.Trunky, {{"T", 2, 6, 1.20, {0.25, 3.00}}, {"O2", 2, 4, 0.50, {0.20, 2.00}}});

  nlohmann::ordered_json j = p;
  EXPECT_EQ(
      j["riadky"][1].dump(),
      R"({"nazov":"A","skutocnost":false,"hovorne":0.45,"pausaly":8.0,"zaklad":8.45,"dph":1.69,"spolu_s_dph":10.14,)"
      R"("rozdiel_abs":-8.25,"rozdiel_pct":-49.4,"neocenene_hovorov":1,"neocenene_minut":1,"neocenene_naklad":1.0})");
  EXPECT_EQ(j["destinacie"][0].dump(),
            R"({"nazov":"Rakusko","hovorov":1,"minuty":1,"naklad":1.0,"alternativy":[0.0,0.5]})");
}

TEST_F(TarifnePorovnanie, FeesAndFreeMinutesCountPerBillingMonthThePeriodTouches) {
  struct Pripad {
    const char* od;
    const char* po;  // exclusive
    int den;
    std::int64_t mesiacov;
  };
  const std::vector<Pripad> pripady = {
      {"2026-01-01T00:00:00+01:00", "2026-02-01T00:00:00+01:00", 1, 1},
      {"2026-01-15T00:00:00+01:00", "2026-02-15T00:00:00+01:00", 1, 2},
      {"2026-01-15T00:00:00+01:00", "2026-02-15T00:00:00+01:00", 15, 1},
      {"2025-01-01T00:00:00+01:00", "2026-01-01T00:00:00+01:00", 1, 12},
      {"2026-03-20T00:00:00+01:00", "2026-04-02T00:00:00+02:00", 25, 2},  // across the change to summer time
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(std::string(p.od) + " " + std::to_string(p.den));
    cfg.BillingStartDay = p.den;
    // Two mobile calls in the period's first month: A's two free minutes
    // are one allowance per month, shared by both.
    Cas od = test::Kedy(p.od);
    std::vector<Call> hovory = {Odchadzajuci(p.od, "O2", "0903111222", 60, 0.1, "Mobil"),
                                Odchadzajuci(p.od, "O2", "0903111223", 120, 0.2, "Mobil")};
    hovory[0].Start = od.PridajSekundy(3600);
    hovory[1].Start = od.PridajSekundy(7200);
    auto v = Porovnaj(hovory, od, test::Kedy(p.po), cfg, *names, {A()});
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(v->Mesiacov, p.mesiacov);
    EXPECT_DOUBLE_EQ(v->Riadky[0].Pausaly, 15.0 * static_cast<double>(p.mesiacov));
    EXPECT_DOUBLE_EQ(v->Riadky[1].Pausaly, 8.0 * static_cast<double>(p.mesiacov));
    EXPECT_DOUBLE_EQ(v->Riadky[1].Hovorne, 0.10);  // 3 minutes, 2 free
    EXPECT_EQ(zuctovacieMesiace(od, test::Kedy(p.po), p.den).size(), static_cast<std::size_t>(p.mesiacov));
  }
  cfg.BillingStartDay = 1;
  auto v = Porovnaj({}, test::Kedy("2025-01-01T00:00:00+01:00"), test::Kedy("2026-01-02T00:00:00+01:00"), cfg, *names,
                    {A()});
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().text(), "porovnanie: obdobie najviac 12 mesiacov");
}

TEST_F(TarifnePorovnanie, GroupsAreOrderedByCostThenNameAndTheRestIsSummed) {
  std::map<std::string, PorovnanieSkupina> g;
  for (int i = 0; i < 20; ++i) {
    std::string meno = "D" + std::to_string(100 + i);
    // D100..D104 cost 2, the rest 1; every group 30 s, so one minute each.
    g[meno] = PorovnanieSkupina{meno, false, 1, 0, 30, i < 5 ? 2.004 : 1.0, {0.333, 1.0}};
  }
  auto v = zoradSkupiny(g, 15, 2);
  ASSERT_EQ(v.size(), 16u);
  EXPECT_EQ(v[0].Nazov, "D100");
  EXPECT_DOUBLE_EQ(v[0].Naklad, 2.0);
  EXPECT_EQ(v[5].Nazov, "D105");
  EXPECT_EQ(v[14].Nazov, "D114");
  EXPECT_EQ(v[14].Minuty, 1);
  EXPECT_DOUBLE_EQ(v[14].Alternativy[0], 0.33);
  const PorovnanieSkupina& zvysok = v[15];
  EXPECT_TRUE(zvysok.Ostatne);
  EXPECT_EQ(zvysok.Nazov, "");
  EXPECT_EQ(zvysok.Hovorov, 5);
  EXPECT_EQ(zvysok.Minuty, 3);  // 150 s summed, then rounded up
  EXPECT_DOUBLE_EQ(zvysok.Naklad, 5.0);
  EXPECT_DOUBLE_EQ(zvysok.Alternativy[0], 1.67);
  EXPECT_DOUBLE_EQ(zvysok.Alternativy[1], 5.0);
  nlohmann::ordered_json j = zvysok;
  EXPECT_EQ(j["ostatne"], true);
  EXPECT_FALSE(nlohmann::ordered_json(v[0]).contains("ostatne"));
}

TEST_F(TarifnePorovnanie, OneTrunkGivesNoTrunkRowsAndNoActualCostGivesNoPercentage) {
  cfg.Trunks.clear();
  auto v = Porovnaj({Odchadzajuci("2026-01-10T10:00:00+01:00", "O2", "0903111222", 60, 0, "Mobil")},
                    test::Kedy("2026-01-01T00:00:00+01:00"), test::Kedy("2026-02-01T00:00:00+01:00"), cfg, *names,
                    {A(5, 0)});
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_TRUE(v->Trunky.empty());
  EXPECT_DOUBLE_EQ(v->Riadky[0].Zaklad, 0);
  EXPECT_DOUBLE_EQ(v->Riadky[1].RozdielAbs, 5.1);
  EXPECT_DOUBLE_EQ(v->Riadky[1].RozdielPct, 0);
  nlohmann::ordered_json j = *v;
  EXPECT_TRUE(j["trunky"].is_null());
  EXPECT_TRUE(j["destinacie"].is_array());
  v = Porovnaj({}, test::Kedy("2026-01-01T00:00:00+01:00"), test::Kedy("2026-02-01T00:00:00+01:00"), cfg, *names,
               {A()});
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(nlohmann::ordered_json(*v)["destinacie"].is_null());
}

TEST_F(TarifnePorovnanie, RefusalsNameTheirReason) {
  const Cas od = test::Kedy("2026-01-01T00:00:00+01:00");
  const Cas po = test::Kedy("2026-02-01T00:00:00+01:00");
  struct Pripad {
    std::vector<Alternativa> alt;
    Cas od, po;
    std::string chyba;
  };
  Alternativa chybna{"Zla", dir / "neexistuje.csv", 0, 0};
  const std::vector<Pripad> pripady = {
      {{}, od, po, "porovnanie: chýba alternatíva"},
      {{A(), A(), A(), A()}, od, po, "porovnanie: najviac 3 alternatívy"},
      {{A()}, po, po, "porovnanie: obdobie je prázdne"},
      {{A()}, po, od, "porovnanie: obdobie je prázdne"},
      {{A(), chybna}, od, po, "porovnanie: Zla: "},
  };
  for (const auto& p : pripady) {
    auto v = Porovnaj({}, p.od, p.po, cfg, *names, p.alt);
    ASSERT_FALSE(v.has_value()) << p.chyba;
    EXPECT_EQ(v.error().text().substr(0, p.chyba.size()), p.chyba);
  }
}

TEST_F(TarifnePorovnanie, ManyFourDecimalPricesThatMakeHalfACentRoundUp) {
  // 11,695 calls at 0.0110 make exactly 128.6450, which summed as doubles
  // came to 128.64499999998… and rounded down, in every row.
  test::Zapis(dir / "c.csv", "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n09;Mobil;C;0.011;0;60;60\n");
  std::vector<Call> hovory(11'695, Odchadzajuci("2026-01-15T10:00:00+01:00", "X", "0903111222", 60, 0.011, "Mobil"));
  auto v = Porovnaj(hovory, test::Kedy("2026-01-01T00:00:00+01:00"), test::Kedy("2026-02-01T00:00:00+01:00"), cfg,
                    *names, {Alternativa{"C", dir / "c.csv", 0, 0}});
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(v->Riadky[0].Hovorne, 128.65);
  EXPECT_EQ(v->Riadky[1].Hovorne, 128.65);
  EXPECT_EQ(v->Riadky[1].Zaklad, 128.65);
  ASSERT_EQ(v->Destinacie.size(), 1u);
  EXPECT_EQ(v->Destinacie[0].Naklad, 128.65);
  EXPECT_EQ(v->Destinacie[0].Alternativy, std::vector<double>{128.65});
}

}  // namespace
}  // namespace brevlin
