/*
 * Tests resale prices for calls. ocenovacPredaja picks a method for each department from Config
 * (surcharge, sale price list or none) and prices one call from its cost before and after free
 * minutes, with an optional minimum and rounding. DoplnPredaj writes those prices into calls, and
 * ZostavRozuctovanie adds them up per extension, per department and in total, beside the cost.
 * Over checks the settings against the price lists that ZoznamCennikov finds in the working
 * folder's pricelists directory, together with the lists already saved. The live settings object
 * is replaced whole while other threads read it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "billing/fakturacia.h"
#include "billing/predaj.h"
#include "core/log.h"
#include "fakturacia_pomocky.h"
#include "pomocky.h"

using namespace brevlin;
using brevlin::test::Adresar;
using brevlin::test::DocasnyPriecinok;
using brevlin::test::Hovor;
using brevlin::test::Zapis;

namespace {

// A sale list that knows only mobile numbers: 0.60 a minute in whole minutes.
const char* kPredajnyCennik =
    "# plan: sk\n"
    "prefix;nazov;operator;cena;poplatok;prvy;dalsi\n"
    "09;Mobil;Predaj;0.60;0;60;60\n";

// Runs a test in a fresh working folder (the offered price lists are looked
// up in the working folder) and goes back afterwards.
class VPriecinku {
public:
  // getcwd with a null buffer returns a string allocated with malloc, which is freed here. dir_ is
  // declared first, so the folder already exists when chdir runs.
  VPriecinku() {
    char* p = getcwd(nullptr, 0);
    povodny_ = p ? p : "";
    free(p);
    EXPECT_EQ(chdir(dir_.cesta().c_str()), 0);
  }
  // The body runs before the members are destroyed, so the process leaves the temporary folder
  // before DocasnyPriecinok is removed.
  ~VPriecinku() { EXPECT_EQ(chdir(povodny_.c_str()), 0); }
  const DocasnyPriecinok& dir() const { return dir_; }

private:
  DocasnyPriecinok dir_;
  std::string povodny_;
};

// Collects the log lines of a test.
class ZachytLogu : public ZapisovacLogu {
public:
  // Every line is kept and success is reported, so logging never fails during a test.
  Hotovo Zapis(std::string_view riadok) override {
    riadky.emplace_back(riadok);
    return {};
  }
  std::vector<std::string> riadky;
};

// Sale is switched on and rounding set to 2 decimals. Each test adds the fields it needs to the
// returned Config.
Config SPredajom(PredajSposob predvolene, std::map<std::string, PredajSposob> skupiny = {}) {
  Config c;
  c.RoundDecimals = 2;
  c.Predaj.Zapnute = true;
  c.Predaj.Predvolene = std::move(predvolene);
  c.Predaj.Skupiny = std::move(skupiny);
  return c;
}

}  // namespace

// Worked cases: a surcharge with no seconds keeps only 0.30 x 1.2 = 0.36. "ziadny", or an empty
// method, charges the cost after free minutes. A minimum raises a call that has seconds, 0 to
// 0.10, but not a call of 0 s. The sale list charges outgoing calls by its rule, so 61 s gives
// 1.20 whatever the cost. Incoming calls and numbers without a rule get 0 from the list, or the
// minimum when one is set.
TEST(Predaj, OnePriceForEachMethod) {
  DocasnyPriecinok dir;
  const std::string cennik = dir / "predaj.csv";
  Zapis(cennik, kPredajnyCennik);
  const PredajSposob prirazka{.Sposob = "prirazka", .Percent = 20, .ZaMinutu = 0.05};
  const PredajSposob prirazkaMin{.Sposob = "prirazka", .Percent = 20, .Minimum = 0.10};
  const PredajSposob predajny{.Sposob = "cennik", .Cennik = cennik};
  const PredajSposob predajnyMin{.Sposob = "cennik", .Cennik = cennik, .Minimum = 0.25};
  struct Pripad {
    const char* nazov;
    PredajSposob sposob;
    std::string smer;
    std::int64_t billsec;
    std::string dst;
    double pred, po;
    double cena;
  };
  const Pripad pripady[] = {
      // cost 0.30 before free minutes, 61 s: 0.30 x 1.2 + 2 started minutes x 0.05
      {"prirazka", prirazka, "out", 61, "0903123456", 0.30, 0.10, 0.46},
      {"prirazka z nuloveho", prirazka, "in", 120, "101", 0, 0, 0.10},
      {"prirazka bez casu", prirazka, "out", 0, "0903123456", 0.30, 0.30, 0.36},
      {"minimum pri prichodzom", prirazkaMin, "in", 30, "101", 0, 0, 0.10},
      {"minimum nie bez casu", prirazkaMin, "out", 0, "0903123456", 0, 0, 0},
      {"ziadny berie naklad po volnych", {.Sposob = "ziadny"}, "out", 60, "0903123456", 0.30, 0.10, 0.10},
      {"prazdny ako ziadny", {}, "out", 60, "0903123456", 0.30, 0.12, 0.12},
      {"ziadny s minimom", {.Sposob = "ziadny", .Minimum = 0.5}, "out", 60, "0903123456", 0.30, 0.12, 0.5},
      {"cennik odchodzi", predajny, "out", 61, "+421903123456", 0.30, 0.30, 1.20},
      {"cennik prichodzi", predajny, "in", 61, "0903123456", 0.30, 0.30, 0},
      {"cennik prichodzi s minimom", predajnyMin, "in", 61, "0903123456", 0.30, 0.30, 0.25},
      {"cennik bez pravidla", predajny, "out", 61, "0212345678", 0.30, 0.30, 0},
      {"cennik bez pravidla s minimom", predajnyMin, "out", 61, "0212345678", 0.30, 0.30, 0.25},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    // The second argument is the number of decimals, which this case table leaves at 2.
    ocenovacPredaja o = novyOcenovacPredaja(SPredajom(p.sposob), 2);
    Call c = Hovor({.billsec = p.billsec, .direction = p.smer, .dst = p.dst});
    // The arguments after the department are the cost before free minutes and the cost after them.
    EXPECT_NEAR(o.Ocen(c, "", p.pred, p.po), p.cena, 1e-9);
  }
}

TEST(Predaj, UnloadableSaleListChargesTheCostAndWarnsOnce) {
  auto zachyt = std::make_shared<ZachytLogu>();
  logovanie::NastavZapisovac(zachyt);
  // The list path does not exist, so loading fails and the cost after free minutes is charged
  // instead.
  ocenovacPredaja o = novyOcenovacPredaja(SPredajom({.Sposob = "cennik", .Cennik = "/neexistuje/predaj.csv"}), 2);
  Call c = Hovor({.billsec = 60});
  EXPECT_DOUBLE_EQ(o.Ocen(c, "", 0.30, 0.20), 0.20);
  EXPECT_DOUBLE_EQ(o.Ocen(c, "", 0.40, 0.35), 0.35);
  // The log writer is unset before the checks, so no later test writes into zachyt. The single
  // line shows the warning is given once, not once per call.
  logovanie::NastavZapisovac(nullptr);
  ASSERT_EQ(zachyt->riadky.size(), 1u);
  EXPECT_NE(zachyt->riadky[0].find(
                "UPOZORNENIE: predajny cennik /neexistuje/predaj.csv sa nedal nacitat, uctuje sa naklad: "),
            std::string::npos)
      << zachyt->riadky[0];
}

// Departments: a known name uses its own method, and an unknown one uses the default. An empty
// name always uses the default, even though the map has an entry for "".
TEST(Predaj, MethodByDepartmentAndRoundingEachPrice) {
  Config c = SPredajom({.Sposob = "prirazka", .Percent = 10},
                       {{"Hotel", {.Sposob = "prirazka", .Percent = 50}}, {"", {.Sposob = "prirazka", .Percent = 90}}});
  ocenovacPredaja o = novyOcenovacPredaja(c, 2);
  EXPECT_DOUBLE_EQ(o.sposobPre("Hotel").Percent, 50);
  EXPECT_DOUBLE_EQ(o.sposobPre("Sklad").Percent, 10);
  EXPECT_DOUBLE_EQ(o.sposobPre("").Percent, 10);  // an empty department always takes the default

  Call h = Hovor({.billsec = 60});
  // 0.1234 x 1.5 = 0.1851, kept unrounded because RoundEachCall is off.
  EXPECT_NEAR(o.Ocen(h, "Hotel", 0.1234, 0.1234), 0.1851, 1e-12);  // not rounded per call
  c.RoundEachCall = true;
  ocenovacPredaja z = novyOcenovacPredaja(c, 2);
  // With RoundEachCall, 0.1851 is rounded to the 2 decimals passed in, giving 0.19.
  EXPECT_DOUBLE_EQ(z.Ocen(h, "Hotel", 0.1234, 0.1234), 0.19);
  ocenovacPredaja z3 = novyOcenovacPredaja(c, 0);  // 0 decimals means 2
  EXPECT_DOUBLE_EQ(z3.Ocen(h, "Hotel", 0.1234, 0.1234), 0.19);
}

TEST(Predaj, DoplnPredajFillsCallsOnlyWhenOn) {
  Adresar names({{.Ext = "101", .Skupina = "Hotel"}, {.Ext = "102", .Skupina = "Sklad"}});
  std::vector<Call> hovory = {Hovor({.ext = "101", .billsec = 60, .cost = 0.12345}),
                              Hovor({.ext = "102", .billsec = 60, .cost = 0.12345}),
                              Hovor({.ext = "103", .billsec = 60, .cost = 0.12345})};
  // The 7 is a marker that shows whether DoplnPredaj wrote a price.
  for (Call& h : hovory) h.Predaj = 7;

  Config vypnute = SPredajom({.Sposob = "prirazka", .Percent = 10});
  vypnute.Predaj.Zapnute = false;
  // With sale off, every call keeps its earlier price.
  DoplnPredaj(hovory, vypnute, *names);
  for (const Call& h : hovory) EXPECT_DOUBLE_EQ(h.Predaj, 7);

  Config c = SPredajom({.Sposob = "prirazka", .Percent = 10}, {{"Hotel", {.Sposob = "prirazka", .Percent = 100}}});
  // The department comes from the address book through the extension. Prices are kept to 4
  // decimals, and the same vector is returned by reference.
  std::vector<Call>& vysledok = DoplnPredaj(hovory, c, *names);
  EXPECT_EQ(&vysledok, &hovory);
  EXPECT_DOUBLE_EQ(hovory[0].Predaj, 0.2469);  // 0.2469 exactly
  EXPECT_DOUBLE_EQ(hovory[1].Predaj, 0.1358);  // 0.135795 to 4 decimals
  EXPECT_DOUBLE_EQ(hovory[2].Predaj, 0.1358);  // unknown extension: the default
}

TEST(Predaj, AllocationWithResale) {
  // 10 free minutes on trunk A: the first call is free for the firm. A
  // surcharge starts from the cost before free minutes, "no surcharge"
  // passes the free minutes on; the fee is never resold.
  Adresar names({{.Ext = "101", .Skupina = "Hotel"}, {.Ext = "102", .Skupina = "Kancelaria"}});
  Config c = SPredajom({.Sposob = "ziadny"}, {{"Hotel", {.Sposob = "prirazka", .Percent = 0, .ZaMinutu = 0.01}}});
  c.VATRate = 20;
  c.Trunks["A"] = {.MonthlyFee = 10, .FreeMinutes = 10};
  std::vector<Call> hovory = {
      Hovor({.ext = "101", .start = "2026-03-02T08:00:00+01:00", .billsec = 600, .cost = 1.00, .trunk = "A"}),
      Hovor({.ext = "102", .start = "2026-03-02T09:00:00+01:00", .billsec = 120, .cost = 0.50, .trunk = "A"}),
      Hovor({.ext = "101",
             .start = "2026-03-02T10:00:00+01:00",
             .billsec = 60,
             .cost = 0.20,
             .trunk = "A",
             .sukromny = true}),
  };
  Rozuctovanie r = ZostavRozuctovanie(hovory, c, *names);
  ASSERT_TRUE(r.PredajZapnuty);
  ASSERT_EQ(r.Klapky.size(), 2u);
  // Ordered by cost, not by resale price.
  const ExtSummary& kancelaria = r.Klapky[0];
  const ExtSummary& hotel = r.Klapky[1];
  ASSERT_EQ(hotel.Ext, "101");
  // Only the private call counts as cost, because the first call's 600 s use up all 10 free
  // minutes.
  EXPECT_DOUBLE_EQ(hotel.Cost, 0.20);
  EXPECT_DOUBLE_EQ(hotel.Predaj, 1.31);  // 1.00 + 10 x 0.01, then 0.20 + 0.01
  EXPECT_DOUBLE_EQ(hotel.PredajSukromne, 0.21);
  EXPECT_DOUBLE_EQ(kancelaria.Cost, 0.50);
  // Kancelaria uses the default "ziadny", and the free minutes are already gone, so it resells its
  // full cost of 0.50.
  EXPECT_DOUBLE_EQ(kancelaria.Predaj, 0.50);
  EXPECT_DOUBLE_EQ(r.PredajHovorne, 1.81);
  EXPECT_DOUBLE_EQ(r.PredajSukromne, 0.21);
  EXPECT_DOUBLE_EQ(r.PredajZaklad, 1.81);
  // The resale base includes private calls: 1.81 x 20% = 0.362, rounded to 0.36, giving 2.17 in
  // total.
  EXPECT_DOUBLE_EQ(r.PredajDPH, 0.36);
  EXPECT_DOUBLE_EQ(r.PredajSpoluSDPH, 2.17);
  // 10.00 of monthly fee plus 0.20 and 0.50 of call cost.
  EXPECT_DOUBLE_EQ(r.Zaklad, 10.70);  // the fee is in the cost, not in the resale
  ASSERT_EQ(r.Skupiny.size(), 2u);
  EXPECT_EQ(r.Skupiny[0].Skupina, "Hotel");
  EXPECT_DOUBLE_EQ(r.Skupiny[0].Predaj, 1.31);

  nlohmann::ordered_json j = r;
  EXPECT_EQ(j["predaj_zapnuty"], true);
  EXPECT_DOUBLE_EQ(j["predaj_hovorne"].get<double>(), 1.81);
  EXPECT_DOUBLE_EQ(j["klapky"][1]["predaj"].get<double>(), 1.31);
  EXPECT_DOUBLE_EQ(j["klapky"][1]["predaj_sukromne"].get<double>(), 0.21);
  // A private resale total of zero is left out of the JSON instead of being written as 0.
  EXPECT_FALSE(j["klapky"][0].contains("predaj_sukromne"));
}

// Allowed lists are those offered in pricelists plus those already saved. Paths are compared as
// given, so "pricelists/../mimo.csv" is refused although the file exists. Errors begin with
// "predvolene" or the department name. Method names are case-sensitive, a blank path counts as
// missing, and a list that fails to parse is reported with its row number.
TEST(Predaj, ValidationAcceptsOnlyOfferedOrSavedSaleLists) {
  VPriecinku tu;
  ASSERT_EQ(mkdir("pricelists", 0755), 0);
  Zapis("pricelists/predaj.csv", kPredajnyCennik);
  // The header row is followed by a row whose price is not a number, so row 2 is the one reported.
  Zapis("pricelists/zly.csv", "prefix;n;o;c;p;f;n\n09;Mobil;X;lacno;0;60;60\n");
  Zapis(tu.dir() / "ulozeny.csv", kPredajnyCennik);
  Zapis(tu.dir() / "mimo.csv", kPredajnyCennik);
  PredajConfig ulozene;
  ulozene.Skupiny["Hotel"] = {.Sposob = "cennik", .Cennik = tu.dir() / "ulozeny.csv"};
  // Computed once from the saved settings, so the absolute path of ulozeny.csv is allowed in every
  // case.
  const std::vector<std::string> povolene = PovoleneCenniky(ulozene);

  struct Pripad {
    PredajSposob predvolene;
    std::map<std::string, PredajSposob> skupiny;
    std::string chyba;  // empty: valid
  };
  const Pripad pripady[] = {
      {{}, {}, ""},
      {{.Sposob = "prirazka", .Percent = 20, .ZaMinutu = 0.05, .Minimum = 0.1}, {}, ""},
      {{.Sposob = "cennik", .Cennik = "pricelists/predaj.csv"}, {}, ""},
      {{}, {{"Hotel", {.Sposob = "cennik", .Cennik = tu.dir() / "ulozeny.csv"}}}, ""},
      {{.Sposob = "Prirazka"}, {}, "predvolene: neznámy spôsob \"Prirazka\""},
      {{.Sposob = "prirazka", .Percent = -1}, {}, "predvolene: prirážka ani minimum nemôžu byť záporné"},
      {{}, {{"Sklad", {.Minimum = -0.01}}}, "Sklad: prirážka ani minimum nemôžu byť záporné"},
      {{.Sposob = "cennik", .Cennik = "  "}, {}, "predvolene: chýba predajný cenník"},
      {{.Sposob = "cennik", .Cennik = tu.dir() / "mimo.csv"},
       {},
       "predvolene: predajný cenník \"" + (tu.dir() / "mimo.csv") + "\" nie je medzi ponúkanými cenníkmi"},
      {{},
       {{"Hotel", {.Sposob = "cennik", .Cennik = "/etc/passwd"}}},
       "Hotel: predajný cenník \"/etc/passwd\" nie je medzi ponúkanými cenníkmi"},
      {{.Sposob = "cennik", .Cennik = "pricelists/../mimo.csv"},
       {},
       "predvolene: predajný cenník \"pricelists/../mimo.csv\" nie je medzi ponúkanými cenníkmi"},
      {{.Sposob = "cennik", .Cennik = "pricelists/zly.csv"},
       {},
       "predvolene: cennik pricelists/zly.csv: chybny riadok 2"},
      // the default method is checked before the departments
      {{.Sposob = "x"}, {{"A", {.Sposob = "y"}}}, "predvolene: neznámy spôsob \"x\""},
  };
  for (const auto& p : pripady) {
    PredajConfig c;
    c.Predvolene = p.predvolene;
    c.Skupiny = p.skupiny;
    Hotovo h = Over(c, povolene);
    if (p.chyba.empty()) {
      EXPECT_TRUE(h) << h.error().text();
    } else {
      ASSERT_FALSE(h) << p.chyba;
      EXPECT_EQ(h.error().text(), p.chyba);
    }
  }
}

TEST(Predaj, OfferedPriceLists) {
  VPriecinku tu;
  // Without a pricelists directory the list is empty, not an error.
  EXPECT_TRUE(ZoznamCennikov().empty());  // no folder
  ASSERT_EQ(mkdir("pricelists", 0755), 0);
  for (const char* m : {"sk_vzor.csv", "cz_vzor.csv", "Rizikove.CSV", "rizikove.csv", "poznamky.txt", "velke.CSV"}) {
    Zapis(std::string("pricelists/") + m, "");
  }
  // Of the six files, only the two shown are offered, sorted and with the folder prefix.
  EXPECT_EQ(ZoznamCennikov(), (std::vector<std::string>{"pricelists/cz_vzor.csv", "pricelists/sk_vzor.csv"}));
  PredajConfig ulozene;
  ulozene.Predvolene = {.Sposob = "cennik", .Cennik = "/data/moj.csv"};
  ulozene.Skupiny["A"] = {.Sposob = "cennik", .Cennik = "pricelists/sk_vzor.csv"};
  // Offered lists come first, then saved paths not already among them. sk_vzor.csv appears once,
  // and /data/moj.csv is kept although it lies outside the folder.
  EXPECT_EQ(PovoleneCenniky(ulozene),
            (std::vector<std::string>{"pricelists/cz_vzor.csv", "pricelists/sk_vzor.csv", "/data/moj.csv"}));
}

TEST(Predaj, LiveSettingsAreCopiedAndReplacedWhole) {
  auto n = NovePredajNastavenie(PredajConfig{.Zapnute = true, .Predvolene = {.Sposob = "prirazka", .Percent = 5}});
  Config cfg;
  cfg.VATRate = 20;
  // The result is a copy of cfg with the sale settings replaced. cfg itself keeps sale switched
  // off.
  Config s = n->SPredajom(cfg);
  EXPECT_TRUE(s.Predaj.Zapnute);
  EXPECT_DOUBLE_EQ(s.Predaj.Predvolene.Percent, 5);
  EXPECT_DOUBLE_EQ(s.VATRate, 20);
  EXPECT_FALSE(cfg.Predaj.Zapnute);

  // Readers on other tasks see either the old or the new settings whole.
  const PredajConfig prva{.Zapnute = true, .Predvolene = {.Sposob = "prirazka", .Percent = 5}};
  const PredajConfig druha{.Zapnute = false, .Predvolene = {.Sposob = "cennik", .Cennik = "pricelists/sk_vzor.csv"}};
  // The writer alternates between the two settings, starting with druha. Each has a field pair the
  // other lacks, so a reader that saw a mixture would fail one of the checks below.
  std::jthread pisar([&] {
    for (int i = 0; i < 500; ++i) n->Nastav(i % 2 ? prva : druha);
  });
  for (int i = 0; i < 500; ++i) {
    PredajConfig c = n->Nastavenie();
    if (c.Zapnute) {
      EXPECT_EQ(c.Predvolene.Sposob, "prirazka");
      EXPECT_TRUE(c.Predvolene.Cennik.empty());
    } else {
      EXPECT_EQ(c.Predvolene.Sposob, "cennik");
      EXPECT_EQ(c.Predvolene.Percent, 0);
    }
  }
  // The join happens before the last checks, so the writer's final Nastav cannot overwrite the
  // reset to empty settings.
  pisar.join();
  n->Nastav(PredajConfig{});
  EXPECT_FALSE(n->Nastavenie().Zapnute);
}
