#include <gtest/gtest.h>

#include "billing/cisla.h"
#include "billing/rating.h"
#include "core/extnames.h"
#include "core/sukromie_rozhranie.h"
#include "hovor.h"
#include "pomocky.h"
#include "security/sukromie.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;
using brevlin::test::Hovor;
using brevlin::test::Zapis;

namespace {

// A directory with one extension of each level: 101 discreet, 102 hidden,
// 103 normal.
class SukromieTest : public ::testing::Test {
protected:
  void SetUp() override {
    names = std::make_shared<ExtNameStore>(d / "klapky.csv", d / "skupiny.csv");
    ASSERT_TRUE(names->Replace(
        {{"101", "Novák", "", 0, "diskretna"}, {"102", "Kováč", "", 0, "skryta"}, {"103", "Malá", "", 0, ""}}));
  }

  std::shared_ptr<Sukromie> S(int cislic, bool vsetkym, std::vector<std::string> linky = {}) {
    return NoveSukromie(SukromieConfig{cislic, vsetkym, std::move(linky)}, names);
  }

  DocasnyPriecinok d;
  std::shared_ptr<ExtNameStore> names;
};

std::vector<std::string> Idcka(const std::vector<Call>& v) {
  std::vector<std::string> o;
  for (const auto& c : v) o.push_back(c.Ext + ":" + c.Src + ">" + c.Dst);
  return o;
}

}  // namespace

TEST(Sukromie, MaskingANumber) {
  struct Pripad {
    const char* cislo;
    int cislic;
    const char* vysledok;
  };
  const Pripad pripady[] = {
      {"+421903123456", 3, "+421903123xxx"},
      {"903 123 456", 4, "903 12x xxx"},
      {"0903 123 456", 4, "0903 12x xxx"},
      {"0903123456", 3, "0903123xxx"},
      {"12", 4, "xx"},
      {"", 3, ""},
      {"123", 0, "123"},
      {"123", -2, "123"},
      {"*12#3", 3, "*xx#x"},
      {"ab12cd34", 3, "ab1xcdxx"},
      {"\xc4\x8d"
       "123",
       2,
       "\xc4\x8d"
       "1xx"},  // a non-ASCII character stays whole
      {"Anonym", 3, "Anonym"},
  };
  for (const auto& p : pripady) EXPECT_EQ(MaskujCislo(p.cislo, p.cislic), p.vysledok) << p.cislo << " " << p.cislic;
}

TEST_F(SukromieTest, MaskingACall) {
  struct Pripad {
    int cislic;
    bool vsetkym;
    Call hovor;
    std::string src, dst;
  };
  const Pripad pripady[] = {
      // Only extensions with a level are masked.
      {3, false, Hovor({.ext = "101"}), "101", "0903123xxx"},
      {3, false, Hovor({.ext = "103"}), "103", "0903123456"},
      {3, false, Hovor({.ext = "999"}), "999", "0903123456"},
      {3, false, Hovor({.ext = "102"}), "102", "0903123xxx"},
      // Incoming: the caller's number; internal: nothing; anything else: the dialled number.
      {3, false, Hovor({.direction = "in", .src = "0903123456", .dst = "101"}), "0903123xxx", "101"},
      {3, false, Hovor({.ext = "101", .direction = "internal", .dst = "103"}), "101", "103"},
      {3, false, Hovor({.ext = "101", .direction = ""}), "101", "0903123xxx"},
      {3, false, Hovor({.ext = "101", .direction = "IN", .src = "0903123456"}), "0903123456", "0903123xxx"},
      // For every extension.
      {4, true, Hovor({.ext = "103"}), "103", "090312xxxx"},
      {4, true, Hovor({.ext = "", .direction = "in", .src = "0903123456", .dst = "103"}), "090312xxxx", "103"},
      // Masking off.
      {0, true, Hovor({.ext = "101"}), "101", "0903123456"},
      {-1, true, Hovor({.direction = "in", .src = "0903123456", .dst = "101"}), "0903123456", "101"},
  };
  for (const auto& p : pripady) {
    Call h = p.hovor;
    h.DstName = "Mobil";  // what the mask leaves alone
    h.Cost = 0.25;
    Call c = S(p.cislic, p.vsetkym)->MaskujHovor(h);
    EXPECT_EQ(c.Src, p.src) << p.hovor.Ext << " " << p.hovor.Direction;
    EXPECT_EQ(c.Dst, p.dst) << p.hovor.Ext << " " << p.hovor.Direction;
    EXPECT_EQ(c.Ext, p.hovor.Ext);
    EXPECT_EQ(c.DstName, "Mobil");
    EXPECT_EQ(c.Cost, 0.25);
  }
}

TEST_F(SukromieTest, HiddenExtensionsLeaveDisplayLists) {
  std::vector<Call> hovory = {
      Hovor({.ext = "103"}),
      Hovor({.ext = "102", .dst = "0911222333"}),
      Hovor({.direction = "in", .src = "0905111222", .dst = "101"}),
      Hovor({.direction = "in", .src = "0905111222", .dst = "102"}),
      Hovor({.direction = "in", .src = "0905111222", .dst = ""}),
  };
  // Hidden extensions go even with masking off.
  EXPECT_EQ(Idcka(S(0, false)->ZobrazHovory(hovory)),
            (std::vector<std::string>{"103:103>0903123456", "101:0905111222>101", ":0905111222>"}));
  EXPECT_EQ(Idcka(S(3, false)->ZobrazHovory(hovory)),
            (std::vector<std::string>{"103:103>0903123456", "101:0905111xxx>101", ":0905111222>"}));
  EXPECT_EQ(Idcka(S(3, true)->ZobrazHovory(hovory)),
            (std::vector<std::string>{"103:103>0903123xxx", "101:0905111xxx>101", ":0905111xxx>"}));
  // Alert mails hide nobody; a hidden extension's number is masked like a discreet one.
  EXPECT_EQ(Idcka(S(3, false)->MaskujHovory(hovory)),
            (std::vector<std::string>{"103:103>0903123456", "102:102>0911222xxx", "101:0905111xxx>101",
                                      "102:0905111xxx>102", ":0905111222>"}));
  auto s = S(3, false);
  EXPECT_TRUE(s->Skryta("102"));
  EXPECT_FALSE(s->Skryta("101"));
  EXPECT_EQ(s->Uroven("101"), "diskretna");
  EXPECT_EQ(s->Uroven("999"), "");
}

TEST_F(SukromieTest, LevelsAndSettingsAreLive) {
  auto s = S(3, false);
  Call c = Hovor({.ext = "103"});
  EXPECT_EQ(s->MaskujHovor(c).Dst, "0903123456");
  // A level set in the directory applies at once.
  ASSERT_TRUE(names->Replace({{"103", "Malá", "", 0, "diskretna"}}));
  EXPECT_EQ(s->MaskujHovor(c).Dst, "0903123xxx");
  EXPECT_TRUE(s->ZobrazHovory({Hovor({.ext = "102", .dst = "1"})}).size() == 1);

  SukromieConfig predtym = s->Nastavenie();
  s->Nastav(SukromieConfig{4, true, {"116"}});
  EXPECT_EQ(s->MaskujHovor(c).Dst, "090312xxxx");
  EXPECT_EQ(predtym.MaskovatCislic, 3);
  EXPECT_TRUE(predtym.LinkyPomoci.empty());
  SukromieConfig teraz = s->Nastavenie();
  EXPECT_EQ(teraz.MaskovatCislic, 4);
  EXPECT_TRUE(teraz.MaskovatVsetkym);
  EXPECT_EQ(teraz.LinkyPomoci, std::vector<std::string>{"116"});

  // The section is held as given: no cleaning, no check of the count.
  auto surove = NoveSukromie(SukromieConfig{7, false, {" 116 ", "116", ""}}, nullptr);
  EXPECT_EQ(surove->Nastavenie().MaskovatCislic, 7);
  EXPECT_EQ(surove->Nastavenie().LinkyPomoci, (std::vector<std::string>{" 116 ", "116", ""}));
}

TEST_F(SukromieTest, MaskingADescription) {
  const std::string popis = "0903123456, 0911222333";
  EXPECT_EQ(S(3, false)->MaskujPopis(popis, {"101"}), "0903123xxx, 0911222xxx");
  EXPECT_EQ(S(3, false)->MaskujPopis(popis, {"103", " 102 "}), "0903123xxx, 0911222xxx");
  EXPECT_EQ(S(3, false)->MaskujPopis(popis, {"103"}), popis);
  EXPECT_EQ(S(3, false)->MaskujPopis(popis, {}), popis);
  EXPECT_EQ(S(3, true)->MaskujPopis(popis, {"103"}), "0903123xxx, 0911222xxx");
  EXPECT_EQ(S(0, true)->MaskujPopis(popis, {"101"}), popis);
  // Only parts that are plain digits are masked; blanks around them stay.
  EXPECT_EQ(S(3, true)->MaskujPopis("+421903123456, 2 hovory na 0903123456,  0911222333 ,12", {}),
            "+421903123456, 2 hovory na 0903123456,  0911222xxx ,xx");
  EXPECT_EQ(S(4, true)->MaskujPopis("", {}), "");
  auto s = S(3, false);
  EXPECT_TRUE(s->niektoraChranena({"103", " 101"}));
  EXPECT_FALSE(s->niektoraChranena({"103", "999", ""}));
}

TEST_F(SukromieTest, HelpLinesAsWritten) {
  auto s = S(0, false, {"", "  ", " 116 "});
  struct Pripad {
    Call hovor;
    bool linka;
  };
  const Pripad pripady[] = {
      {Hovor({.ext = "101", .dst = "116111"}), true},
      {Hovor({.direction = "in", .src = "116111", .dst = "101"}), true},
      {Hovor({.ext = "101", .dst = "0116111"}), false},
      {Hovor({.ext = "101", .dst = ""}), false},
      {Hovor({.ext = "101", .direction = "in", .src = "", .dst = "116111"}),
       false},  // an incoming call is tested by its caller
      {Hovor({.ext = "101", .direction = "internal", .src = "116111", .dst = "116"}),
       true},  // other directions by the dialled number
      {Hovor({.ext = "101", .direction = "", .dst = "116006"}), true},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(s->LinkaPomoci(p.hovor, PlanSK), p.linka)
        << p.hovor.Direction << " " << p.hovor.Src << ">" << p.hovor.Dst;
  }
  // An empty entry matches nothing, and no list finds nothing.
  EXPECT_FALSE(S(0, false, {""})->LinkaPomoci(Hovor({.ext = "101", .dst = "116111"}), PlanSK));
  EXPECT_FALSE(S(0, false)->LinkaPomoci(Hovor({.ext = "101", .dst = "116111"}), PlanSK));
}

// The import has brought the outside number into the national form of the
// trunk's plan; a prefix written with "+" or a country code is brought into
// the same form, so those calls are not stored either.
TEST_F(SukromieTest, HelpLinesInEachWrittenForm) {
  struct Pripad {
    const char* predvolba;
    const CislovaciPlan* plan;
    const char* cislo;  // as the import stored it
    bool linka;
  };
  const Pripad pripady[] = {
      {"0800123", &PlanSK, "0800123456", true},
      {"+421800123", &PlanSK, "0800123456", true},
      {"00421800123", &PlanSK, "0800123456", true},
      {"+421800123", &PlanSK, "+421800123456", true},  // a number the plan left as it was
      {"+421800124", &PlanSK, "0800123456", false},
      {"+420800123", &PlanCZ, "800123456", true},
      {"00420800123", &PlanCZ, "800123456", true},
      {"+420800123", &PlanSK, "800123456", false},  // the plan of the call's trunk decides
      {"+44800", &PlanSK, "0044800111222", true},
      {"+44800", &PlanZiadny, "0044800111222", true},
      {"116", &PlanPL, "116111", true},
  };
  for (const auto& p : pripady) {
    auto s = S(0, false, {p.predvolba});
    EXPECT_EQ(s->LinkaPomoci(Hovor({.ext = "101", .dst = p.cislo}), *p.plan), p.linka) << p.predvolba << " " << p.cislo;
    EXPECT_EQ(s->LinkaPomoci(Hovor({.direction = "in", .src = p.cislo, .dst = "101"}), *p.plan), p.linka)
        << p.predvolba << " " << p.cislo;
  }

  // Short prefixes behind the country code too, such as a toll-free range.
  EXPECT_TRUE(S(0, false, {"+421800"})->LinkaPomoci(Hovor({.ext = "101", .dst = "0800123456"}), PlanSK));
  EXPECT_TRUE(
      S(0, false, {"+421116"})
          ->LinkaPomoci(Hovor({.direction = "in", .src = PlanSK.Normalizuj("+421116111"), .dst = "101"}), PlanSK));
}

TEST(Sukromie, NormalisingAPrefix) {
  const CislovaciPlan nulovy;
  struct Pripad {
    const CislovaciPlan* plan;
    const char* predvolba;
    const char* vysledok;
  };
  const Pripad pripady[] = {
      {&PlanSK, "+421800", "0800"},
      {&PlanSK, "00421800", "0800"},
      {&PlanSK, " +421800123 ", "0800123"},
      {&PlanSK, "+421", "00421"},  // a country alone is no prefix to rewrite
      {&PlanSK, "421800", "421800"},
      {&PlanSK, "421903123456", "0903123456"},  // a whole number with the bare country code
      {&PlanSK, "0800", "0800"},
      {&PlanSK, "116", "116"},
      {&PlanSK, "+44800", "0044800"},
      {&PlanSK, "+421 800", "+421 800"},
      {&PlanSK, "+", "+"},
      {&nulovy, "+421800", "0800"},  // the zero plan counts as the Slovak one
      {&PlanCZ, "+420800", "800"},
      {&PlanCZ, "0800", "800"},
      {&PlanCZ, "0800123456", "800123456"},
      {&PlanCZ, "08001234567", "08001234567"},  // longer than any national number
      {&PlanCZ, "0", "0"},
      {&PlanCZ, "00800", "00800"},
      {&PlanPL, "+48800", "800"},
      {&PlanZiadny, "+421800", "00421800"},
      {&PlanZiadny, "0800", "0800"},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(NormalizujPredvolbu(*p.plan, p.predvolba), p.vysledok) << p.plan->Kod << " " << p.predvolba;
  }
}

namespace {
// A rating that is not the per-trunk one: it knows whole numbers only.
class LenCisla : public Tarifikacia {
public:
  void Normalizuj(std::string_view smer, std::string_view, std::string& src, std::string& dst) const override {
    std::string& c = smer == "in" ? src : dst;
    c = PlanSK.Normalizuj(c);
  }
  Ocenenie Rate(std::string_view, std::string_view, std::int64_t) const override { return {}; }
};
}  // namespace

// The import's way: the rating normalises the call by its trunk, and the
// help-line test gets the same trunk's normalisation for the prefixes.
TEST_F(SukromieTest, HelpLinesByTheTrunksPlan) {
  Zapis(d / "cz_linka.csv", "# plan: cz\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n;Vsetko;O2;1;0;60;60\n");
  Config cfg;
  cfg.Trunks["cz"].Pricelist = d / "cz_linka.csv";
  auto rating = NewTrunkRating(cfg, std::make_shared<const Rater>());
  ASSERT_TRUE(rating) << rating.error().text();
  auto s = S(0, false, {"+420800", "+421800"});
  const TestLinkyPomoci& test = *s;
  const Tarifikacia& t = *rating;

  struct Pripad {
    const char* trunk;
    const char* smer;
    const char* cislo;  // as the PBX reported it
    bool linka;
  };
  const Pripad pripady[] = {
      {"cz", "out", "0800123456", true},                                        // becomes 800123456 on the Czech trunk
      {"cz", "in", "+420800123456", true},  {"sk", "out", "0800123456", true},  // stays 0800123456 on a Slovak trunk
      {"sk", "in", "00421800123456", true}, {"sk", "out", "800123456", false}, {"cz", "out", "0900123456", false},
  };
  for (const auto& p : pripady) {
    Call c = std::string(p.smer) == "in" ? Hovor({.direction = "in", .src = p.cislo, .dst = "101"})
                                         : Hovor({.ext = "101", .dst = p.cislo});
    c.Trunk = p.trunk;
    rating->Normalizuj(c);
    EXPECT_EQ(test.LinkaPomoci(c, &t), p.linka) << p.trunk << " " << p.cislo;
    EXPECT_EQ(s->LinkaPomoci(c, rating->PlanPre(c.Trunk)), p.linka) << p.trunk << " " << p.cislo;
  }

  // Without a rating the prefixes count as written.
  auto plus = S(0, false, {"+421800"});
  EXPECT_FALSE(plus->LinkaPomoci(Hovor({.ext = "101", .dst = "0800123456"}), nullptr));
  EXPECT_TRUE(plus->LinkaPomoci(Hovor({.ext = "101", .dst = "+421800123456"}), nullptr));
  // Another rating: its normalisation of whole numbers serves only prefixes
  // long enough to be read as numbers.
  LenCisla ina;
  EXPECT_TRUE(S(0, false, {"+421800123"})->LinkaPomoci(Hovor({.ext = "101", .dst = "0800123456"}), &ina));
  EXPECT_FALSE(S(0, false, {"+421800"})->LinkaPomoci(Hovor({.ext = "101", .dst = "0800123456"}), &ina));
}

TEST(Sukromie, CleaningPrefixesAndDigitCounts) {
  EXPECT_EQ(OcistiLinkyPomoci({" 116111", "", "116111", "0800", " ", "+116111"}),
            (std::vector<std::string>{"116111", "0800", "+116111"}));
  EXPECT_EQ(OcistiLinkyPomoci({"", " "}), std::vector<std::string>{});
  const std::pair<int, bool> pocty[] = {{-1, false}, {0, true}, {1, false}, {2, false},
                                        {3, true},   {4, true}, {5, false}};
  for (const auto& [n, ok] : pocty) EXPECT_EQ(PlatnyPocetCislic(n), ok) << n;
}

TEST(Sukromie, MissingObjectOrDirectory) {
  std::vector<Call> hovory = {Hovor({.ext = "102"})};
  EXPECT_EQ(Idcka(ZobrazHovory(nullptr, hovory)), Idcka(hovory));
  EXPECT_EQ(Idcka(MaskujHovory(nullptr, hovory)), Idcka(hovory));
  EXPECT_EQ(MaskujPopis(nullptr, "0903123456", {"102"}), "0903123456");
  EXPECT_FALSE(LinkaPomoci(nullptr, hovory[0], PlanSK));
  SukromieConfig nula = Nastavenie(nullptr);
  EXPECT_EQ(nula.MaskovatCislic, 0);
  EXPECT_FALSE(nula.MaskovatVsetkym);
  EXPECT_TRUE(nula.LinkyPomoci.empty());

  // Without a directory every level is normal.
  auto s = NoveSukromie(SukromieConfig{3, false, {"0903"}}, nullptr);
  EXPECT_EQ(s->Uroven("102"), "");
  EXPECT_EQ(Idcka(s->ZobrazHovory(hovory)), Idcka(hovory));
  EXPECT_TRUE(LinkaPomoci(s.get(), hovory[0], PlanSK));
  s->Nastav(SukromieConfig{3, true, {}});
  EXPECT_EQ(ZobrazHovory(s.get(), hovory)[0].Dst, "0903123xxx");
}
