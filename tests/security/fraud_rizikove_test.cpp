// The risky destination prefixes: the built-in list per numbering plan, the
// user's file beside the price list and its faults, and the lookup.
#include "security/fraud_rizikove.h"

#include <gtest/gtest.h>

#include <map>

#include "billing/rating.h"
#include "fraud_pomocky.h"
#include "security/fraud.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;

// The built-in text is parsed with no plan filter, so all 85 rows come back: 12 satellite, 24
// premium and 49 costly. Only six rows name a plan (2 sk, 3 cz, 1 pl); every other row leaves Plan
// empty and is counted by category alone.
TEST(RizikovePredvolby, TheBuiltInListHoldsItsEntriesPerCategoryAndPlan) {
  auto v = rozoberRizikove(rizikoveVlozene());
  ASSERT_EQ(v.size(), 85u);
  std::map<std::string, int> kategorie, plany;
  for (const auto& p : v) {
    ++kategorie[p.Kategoria];
    if (!p.Plan.empty()) ++plany[p.Plan];
  }
  EXPECT_EQ(kategorie, (std::map<std::string, int>{{"satelit", 12}, {"premiove", 24}, {"drahe", 49}}));
  EXPECT_EQ(plany, (std::map<std::string, int>{{"sk", 2}, {"cz", 3}, {"pl", 1}}));
  EXPECT_EQ(v.front().Prefix, "00870");
  EXPECT_EQ(v.front().Nazov, "Inmarsat");
  // The text must open with this comment line; comparing only a prefix of the same byte length
  // leaves the rest of the text free.
  const std::string prvy = "# Brevlin - rizikové predvoľby pre ochranu pred zneužitím ústredne\n";
  EXPECT_EQ(rizikoveVlozene().substr(0, prvy.size()), prvy);
}

TEST(RizikovePredvolby, EachPlanKeepsItsRowsLongestPrefixFirst) {
  DocasnyPriecinok dir;
  struct Pripad {
    CislovaciPlan plan;
    int pocet;
  };
  // Each count is the 79 rows without a plan (85 less the six tied ones) plus the plan's own rows:
  // sk 79+2=81, cz 79+3=82, pl 79+1=80, a default-constructed plan 81 like sk, and PlanZiadny only
  // the 79.
  const Pripad pripady[] = {{PlanSK, 81}, {PlanCZ, 82}, {PlanPL, 80}, {CislovaciPlan{}, 81}, {PlanZiadny, 79}};
  for (const auto& p : pripady) {
    auto r = NacitajRizikove(dir / "nie-je.csv", p.plan);
    EXPECT_EQ(r.Pocet(), p.pocet) << p.plan.Kod;
    EXPECT_EQ(r.Zdroj, "vlozeny zoznam");
  }
  auto sk = NacitajRizikove(dir / "nie-je.csv", PlanSK);
  std::vector<std::string> prve;
  // The first nine are seven-digit prefixes in the list's own order, not sorted by text, so rows
  // of equal length keep the order they were listed in.
  for (int i = 0; i < 9; ++i) prve.push_back(sk.Prefixy()[i].Prefix);
  EXPECT_EQ(prve, (std::vector<std::string>{"0049900", "0049137", "0043900", "0043930", "0043931", "0043939", "0041900",
                                            "0041901", "0041906"}));
  for (std::size_t i = 1; i < sk.Prefixy().size(); ++i) {
    EXPECT_GE(sk.Prefixy()[i - 1].Prefix.size(), sk.Prefixy()[i].Prefix.size());
  }
  // Among the four-digit prefixes 0900 stands twice: the Slovak row first.
  EXPECT_EQ(sk.Prefixy().back().Prefix, "0901");
}

TEST(RizikovePredvolby, ANumberFindsItsLongestPrefix) {
  DocasnyPriecinok dir;
  auto sk = NacitajRizikove(dir / "nie-je.csv", PlanSK);
  auto cz = NacitajRizikove(dir / "nie-je.csv", PlanCZ);
  struct Pripad {
    const RizikoveCisla* zoznam;
    std::string cislo;
    std::string nazov;  // empty: nothing found
  };
  // Surrounding blanks are trimmed, but a plus sign or a blank inside the number stops any match;
  // 0900 finds the sk row under sk and a different row under cz, and 906 matches only under cz.
  const Pripad pripady[] = {
      {&sk, "0900123456", "Prémiová linka"},
      {&cz, "0900123456", "DE/AT/CH prémiová linka"},
      {&sk, "0049900123456", "DE prémiová linka"},
      {&sk, "00881234567", "Globálna mobilná satelitná služba"},
      {&sk, "  00881234567 ", "Globálna mobilná satelitná služba"},
      {&sk, "005371234567", "Kuba"},
      {&sk, "0037061234567", "Litva"},
      {&cz, "906123456", "Prémiová linka (erotika)"},
      {&sk, "906123456", ""},
      {&sk, "0903123456", ""},
      {&sk, "+00881234567", ""},
      {&sk, "00881 234567", ""},
      {&sk, "", ""},
      {&sk, "   ", ""},
  };
  for (const auto& p : pripady) {
    auto n = p.zoznam->Najdi(p.cislo);
    EXPECT_EQ(n ? n->Nazov : "", p.nazov) << "\"" << p.cislo << "\"";
  }
  // A default-constructed list holds nothing and finds nothing.
  EXPECT_FALSE(RizikoveCisla().Najdi("00881234567"));
  EXPECT_EQ(RizikoveCisla().Pocet(), 0);
}

TEST(RizikovePredvolby, TheUsersFileReplacesTheBuiltInList) {
  struct Pripad {
    const char* nazov;
    std::string obsah;
    CislovaciPlan plan;
    int pocet;
    bool zoSuboru;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // Blank text or a lone byte-order mark counts as no file and gives the built-in 81 rows; any
  // other file is the source even with no row, as with comments only, a sk row under cz, or a
  // stray quote, which drops the well-formed row too. The last case keeps only 00882: the header,
  // the two-field row and the empty prefix are skipped.
  const Pripad pripady[] = {
      {"one row tied to sk, plan sk", "0881;Test;Satelit;SK\n", PlanSK, 1, true},
      {"one row tied to sk, plan cz", "0881;Test;Satelit;SK\n", PlanCZ, 0, true},
      {"only comments", "# nic\n# tu nie je\n", PlanSK, 0, true},
      {"blank", "  \n\n \t\n", PlanSK, 81, false},
      {"only a byte-order mark", bom + "\n", PlanSK, 81, false},
      {"a quote inside a field", "00881;Zly\"nazov;satelit\n00882;Dobry;satelit\n", PlanSK, 0, true},
      {"header, short rows and empty prefixes skipped",
       "PREFIX;nazov;kategoria;plan\n00881;A\n;B;satelit\n00882;C;satelit\n", PlanSK, 1, true},
  };
  // Each case gets its own folder, so no file from an earlier case is read.
  for (const auto& p : pripady) {
    DocasnyPriecinok dir;
    test::Zapis(dir / "rizikove.csv", p.obsah);
    auto r = NacitajRizikove(dir / "rizikove.csv", p.plan);
    EXPECT_EQ(r.Pocet(), p.pocet) << p.nazov;
    EXPECT_EQ(r.Zdroj, p.zoSuboru ? dir / "rizikove.csv" : "vlozeny zoznam") << p.nazov;
  }

  DocasnyPriecinok dir;
  // The mark is dropped before the first prefix, blanks around prefixes and fields are trimmed,
  // category and plan are lowercased, and a blank plan field leaves the row open to every plan.
  test::Zapis(dir / "rizikove.csv", bom + "00881;  Satelit A ;  SATELIT ; \n 0900;Linka;premiove;Sk\n");
  auto r = NacitajRizikove(dir / "rizikove.csv", PlanSK);
  ASSERT_EQ(r.Pocet(), 2);
  EXPECT_EQ(r.Prefixy()[0].Prefix, "00881");  // the mark does not stick to the first prefix
  EXPECT_EQ(r.Prefixy()[0].Nazov, "Satelit A");
  EXPECT_EQ(r.Prefixy()[0].Kategoria, "satelit");
  EXPECT_EQ(r.Prefixy()[0].Plan, "");
  EXPECT_EQ(r.Prefixy()[1].Prefix, "0900");
  EXPECT_EQ(r.Prefixy()[1].Plan, "sk");
}

// The list is looked for as rizikove.csv in the price list's directory; a bare file name, a file
// at the root and an empty path all fall back to pricelists/rizikove.csv, and a backslash path
// keeps its directory as written, joined with a forward slash.
TEST(RizikovePredvolby, TheFileLiesBesideThePriceList) {
  struct Pripad {
    std::string cennik, cesta;
  };
  const Pripad pripady[] = {
      {"/etc/brevlin/cenniky/o2.csv", "/etc/brevlin/cenniky/rizikove.csv"},
      {"cenniky/o2.csv", "cenniky/rizikove.csv"},
      {"sk_vzor.csv", "pricelists/rizikove.csv"},
      {"/sk_vzor.csv", "pricelists/rizikove.csv"},
      {"C:\\Brevlin\\ceny\\o2.csv", "C:\\Brevlin\\ceny/rizikove.csv"},
      {"", "pricelists/rizikove.csv"},
  };
  for (const auto& p : pripady) {
    Config cfg = defaultConfig();
    cfg.Pricelist = p.cennik;
    EXPECT_EQ(cestaRizikovych(cfg), p.cesta) << p.cennik;
  }
}

TEST(RizikovePredvolby, TheGuardTakesTheFileAndThePlanOfTheDefaultPriceList) {
  test::FraudStore s;
  // The header comment gives this price list the cz plan; it holds a single row with an empty
  // prefix.
  test::Zapis(s.priecinok() + "/cz_cennik.csv",
              "# plan: cz\nprefix;nazov;operator;cena_za_minutu;poplatok_za_hovor;prvy_interval;dalsi_interval\n"
              ";Ostatne;;1;0;60;60\n");
  Config cfg = defaultConfig();
  cfg.Pricelist = s.priecinok() + "/cz_cennik.csv";
  auto def = LoadPricelist(cfg.Pricelist);
  ASSERT_TRUE(def) << def.error().text();
  auto rating = NewTrunkRating(cfg, std::make_shared<const Rater>(std::move(*def)));
  ASSERT_TRUE(rating) << rating.error().text();
  // With the rating built from that price list the guard filters the built-in list by cz: 82 rows.
  auto cz = NovyStrazcaPodvodov(*s, cfg, nullptr, std::make_shared<const TrunkRating>(std::move(*rating)));
  EXPECT_EQ(cz->PocetRizikovych(), 82);
  EXPECT_EQ(cz->ZdrojRizikovych(), "vlozeny zoznam");
  // Without a rating the guard gets 81 rows, the count the sk and default plans give.
  EXPECT_EQ(NovyStrazcaPodvodov(*s, cfg, nullptr, nullptr)->PocetRizikovych(), 81);

  // A file beside the price list now replaces the built-in list; under the same plan as without a
  // rating, 00881, open to every plan, stays and 906, tied to cz, is dropped.
  test::Zapis(s.priecinok() + "/rizikove.csv", "00881;Satelit;satelit\n906;Linka;premiove;cz\n");
  auto subor = NovyStrazcaPodvodov(*s, cfg, nullptr, nullptr);
  EXPECT_EQ(subor->PocetRizikovych(), 1);
  EXPECT_EQ(subor->ZdrojRizikovych(), s.priecinok() + "/rizikove.csv");
}
