// A filtered allocation as a view of the whole period's: the table of views
// of one March with two trunks, the search's LIKE, and sums of many
// four-decimal prices that land on half a cent.
#include <gtest/gtest.h>

#include "billing/csv_zostavy.h"
#include "billing/fakturacia.h"
#include "billing/suma_cien.h"
#include "billing/vyber_rozuctovania.h"
#include "core/i18n.h"
#include "fakturacia_pomocky.h"
#include "obdobie_dvoch_liniek.h"

namespace brevlin {
namespace {

using test::Adresar;
using test::Hovor;

CallFilter FilterPohladu(const test::PohladDvochLiniek& p, const ExtNameStore& names) {
  CallFilter f;
  f.Ext = p.ext;
  f.Direction = p.smer;
  f.Trunk = p.trunk;
  f.Sukromne = p.sukromne;
  if (!p.skupina.empty()) f.Klapky = names.KlapkyVSkupine(p.skupina);
  return f;
}

void RovnakyRiadok(const ExtSummary& a, const ExtSummary& b) {
  EXPECT_EQ(a.Ext, b.Ext);
  EXPECT_EQ(a.Calls, b.Calls);
  EXPECT_EQ(a.Answered, b.Answered);
  EXPECT_EQ(a.BillSec, b.BillSec);
  EXPECT_EQ(a.Cost, b.Cost);
  EXPECT_EQ(a.Sukromne, b.Sukromne);
  EXPECT_EQ(a.SukromnychHovor, b.SukromnychHovor);
  EXPECT_EQ(a.Cerpanie, b.Cerpanie);
  EXPECT_EQ(a.Predaj, b.Predaj);
  EXPECT_EQ(a.PredajSukromne, b.PredajSukromne);
}

class RozuctovanieFiltra : public ::testing::Test {
protected:
  void SetUp() override {
    test::LinkyDvochLiniek(cfg);
    // Resale by a surcharge, so that its rows are compared too.
    cfg.Predaj.Zapnute = true;
    cfg.Predaj.Predvolene = {.Sposob = "prirazka", .Percent = 10};
  }
  Config cfg;
  Adresar names{test::KlapkyDvochLiniek()};
  std::vector<Call> hovory = test::HovoryDvochLiniek();
};

TEST_F(RozuctovanieFiltra, EveryViewShowsTheFirmsRowsAndLeavesTheFeesToTheFirm) {
  const Rozuctovanie firma = ZostavRozuctovanie(hovory, cfg, *names);
  std::map<std::string, ExtSummary> riadkyFirmy;
  for (const ExtSummary& s : firma.Klapky) riadkyFirmy[s.Ext] = s;
  ASSERT_EQ(riadkyFirmy["101"].Cerpanie, 95);  // 3.80 of a 4.00 limit

  for (const auto& p : test::PohladyDvochLiniek()) {
    SCOPED_TRACE(p.nazov);
    const Rozuctovanie r = ZostavRozuctovanie(hovory, cfg, *names, FilterPohladu(p, *names));
    std::map<std::string, double> naklady;
    for (const ExtSummary& s : r.Klapky) naklady[s.Ext] = s.Cost;
    EXPECT_EQ(naklady, p.klapky);
    EXPECT_EQ(r.Hovorne, p.hovorne);
    EXPECT_EQ(r.PausalyFirmy, p.pausalyFirmy);
    std::vector<std::string> pausaly;
    for (const PausalRiadok& f : r.Pausaly) pausaly.push_back(f.Trunk);
    EXPECT_EQ(pausaly, p.pausaly);
    EXPECT_EQ(r.PausalySpolu, p.pausalySpolu);
    EXPECT_EQ(r.Zaklad, p.zaklad);
    EXPECT_EQ(nlohmann::ordered_json(r).contains("pausaly_firmy"), p.pausalyFirmy);
    // The allowance is the firm's, used up by the whole month's calls.
    if (p.trunk != "B") {
      ASSERT_EQ(r.VolneMinuty.size(), 1u);
      EXPECT_EQ(r.VolneMinuty[0].Trunk, "A");
      EXPECT_EQ(r.VolneMinuty[0].Minute, 10);
    } else {
      EXPECT_TRUE(r.VolneMinuty.empty());
    }
    const bool celeRiadky = p.smer.empty() && p.trunk.empty() && p.sukromne.empty();
    for (const ExtSummary& s : r.Klapky) {
      SCOPED_TRACE(s.Ext);
      // The limit is the extension's for the month, in every view.
      EXPECT_EQ(s.Cerpanie, riadkyFirmy[s.Ext].Cerpanie);
      if (celeRiadky) RovnakyRiadok(s, riadkyFirmy[s.Ext]);
    }
    // A department's view shows its row as the firm's does.
    if (celeRiadky && p.ext.empty()) {
      for (const SkupinaSuhrn& g : r.Skupiny) {
        auto f = std::find_if(firma.Skupiny.begin(), firma.Skupiny.end(),
                              [&](const SkupinaSuhrn& x) { return x.Skupina == g.Skupina; });
        ASSERT_NE(f, firma.Skupiny.end());
        EXPECT_EQ(g.Cost, f->Cost);
        EXPECT_EQ(g.Predaj, f->Predaj);
      }
    }
  }
}

TEST_F(RozuctovanieFiltra, TheDepartmentsViewsAddUpToTheFirmsCallChargesAndItsAlerts) {
  const Rozuctovanie firma = ZostavRozuctovanie(hovory, cfg, *names);
  SumaCien hovorne, predaj;
  std::vector<std::string> nadLimitom;
  for (const std::string& skupina : (*names).Skupiny()) {
    CallFilter f;
    f.Klapky = (*names).KlapkyVSkupine(skupina);
    const Rozuctovanie r = ZostavRozuctovanie(hovory, cfg, *names, f);
    hovorne.Pridaj(r.Hovorne);
    predaj.Pridaj(r.PredajHovorne);
    for (const ExtSummary& s : r.PrekroceneLimity) nadLimitom.push_back(s.Ext);
  }
  EXPECT_EQ(hovorne.Zaokruhlena(2), firma.Hovorne);
  EXPECT_EQ(predaj.Zaokruhlena(2), firma.PredajHovorne);
  ASSERT_EQ(firma.PrekroceneLimity.size(), 1u);
  EXPECT_EQ(nadLimitom, std::vector<std::string>{firma.PrekroceneLimity[0].Ext});
}

TEST_F(RozuctovanieFiltra, TheMailedDepartmentFileShowsWhatEachDepartmentsViewShows) {
  const Rozuctovanie firma = ZostavRozuctovanie(hovory, cfg, *names);
  const Prekladac p = NovyPrekladac("sk");
  const std::string subor = csvSkupiny(firma, p, "EUR");
  for (const std::string& skupina : (*names).Skupiny()) {
    SCOPED_TRACE(skupina);
    CallFilter f;
    f.Klapky = (*names).KlapkyVSkupine(skupina);
    const Rozuctovanie r = ZostavRozuctovanie(hovory, cfg, *names, f);
    ASSERT_EQ(r.Skupiny.size(), 1u);
    const SkupinaSuhrn& g = r.Skupiny[0];
    // The department's line of the firm's file carries the view's figures.
    std::string riadok;
    for (std::size_t z = 0, k; z < subor.size(); z = k + 1) {
      k = subor.find('\n', z);
      if (k == std::string::npos) k = subor.size();
      const std::string l = subor.substr(z, k - z);
      if (l.find(skupina) != std::string::npos) riadok = l;
    }
    const std::string koniec = std::to_string(g.Klapiek) + ";" + std::to_string(g.Calls) + ";" + minuty(g.BillSec) +
                               ";" + p.Cislo(g.Cost, 2) + ";" + p.Cislo(g.Sukromne, 2) + ";" + p.Cislo(g.Predaj, 2);
    EXPECT_NE(riadok.find(koniec), std::string::npos) << riadok << " / " << koniec;
  }
}

TEST(PodobneAkoLike, WildcardsAndLetterCaseAsSqlite) {
  struct Pripad {
    const char* text;
    const char* vzor;
    bool zhoda;
  };
  const std::vector<Pripad> pripady = {
      {"0903123456", "%312%", true},
      {"0903123456", "%3_2%", true},
      {"0903123456", "%3_1%", false},
      {"Mobil Orange", "%mob%", true},
      {"Mobil", "%MOBIL%", true},
      {"Čechy", "%čech%", false},
      {"Čechy", "%_echy%", true},
      {"", "%%", true},
      {"", "%a%", false},
      {"abcabd", "%abd%", true},
      {"aaab", "%aab%", true},
      {"ab", "%abc%", false},
  };
  for (const auto& p : pripady) EXPECT_EQ(PodobneAkoLike(p.text, p.vzor), p.zhoda) << p.text << " " << p.vzor;
}

TEST_F(RozuctovanieFiltra, TheSearchSelectsByNumberOrDestinationNameAndKeepsTheFirmsCosts) {
  hovory[1].Dst = "0212345678";  // 101's 600 s call
  hovory[1].DstName = "Pevna";
  CallFilter f;
  f.Search = "pevn";
  Rozuctovanie r = ZostavRozuctovanie(hovory, cfg, *names, f);
  ASSERT_EQ(r.Klapky.size(), 1u);
  EXPECT_EQ(r.Klapky[0].Cost, 3);  // half of it after the allowance the earlier call used
  f.Search = "0212";
  EXPECT_EQ(ZostavRozuctovanie(hovory, cfg, *names, f).Hovorne, 3);
  EXPECT_TRUE(PotrebujeNazvy(f));
  EXPECT_FALSE(PotrebujeNazvy(CeleObdobie(f)));
}

TEST(SumaCien, ManyFourDecimalPricesThatMakeHalfACentRoundUp) {
  // 11,695 prices of 0.0110 make exactly 128.6450; summed as doubles they
  // come to 128.64499999998…, which rounded down.
  Config cfg;
  cfg.RoundDecimals = 2;
  Adresar names({{.Ext = "100", .Name = "Ada", .Skupina = "Servis"}});
  std::vector<Call> hovory(11'695, Hovor({.ext = "100", .cost = 0.011}));
  double dvojite = 0;
  for (const Call& c : hovory) dvojite += c.Cost;
  ASSERT_LT(dvojite, 128.645 - 1e-11);
  const Rozuctovanie r = ZostavRozuctovanie(hovory, cfg, *names);
  EXPECT_EQ(r.Hovorne, 128.65);
  ASSERT_EQ(r.Klapky.size(), 1u);
  EXPECT_EQ(r.Klapky[0].Cost, 128.65);
  ASSERT_EQ(r.Skupiny.size(), 1u);
  EXPECT_EQ(r.Skupiny[0].Cost, 128.65);
  EXPECT_EQ(r.Zaklad, 128.65);
  const Prekladac p = NovyPrekladac("sk");
  EXPECT_NE(csvKlapky(r, p, "EUR").find(";" + p.Cislo(128.65, 2) + ";"), std::string::npos);
  EXPECT_NE(csvSkupiny(r, p, "EUR").find(";" + p.Cislo(128.65, 2) + ";"), std::string::npos);

  // The rounding itself: halves away from zero at every precision.
  struct Pripad {
    std::vector<double> ceny;
    int miest;
    double suma;
  };
  const std::vector<Pripad> pripady = {
      {{0.0025, 0.0025}, 2, 0.01},
      {{-0.0025, -0.0025}, 2, -0.01},
      {{0.0049}, 2, 0},
      {{1.23456}, 4, 1.2346},
      {{0.5}, 0, 1},
      {{0.00004}, 2, 0},
      {{2.5, -0.0001}, 0, 2},
  };
  for (const auto& c : pripady) {
    SumaCien s;
    for (double x : c.ceny) s.Pridaj(x);
    EXPECT_EQ(s.Zaokruhlena(c.miest), c.suma) << c.ceny[0] << " to " << c.miest;
  }
}

}  // namespace
}  // namespace brevlin
