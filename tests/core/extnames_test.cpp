#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/extnames.h"
#include "core/log.h"
#include "pomocky.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;
using brevlin::test::Precitaj;
using brevlin::test::Zapis;
using brevlin::test::Zoznam;

namespace {

const std::string kHlavickaKlapiek =
    "# Brevlin - mená ku klapkám\n"
    "# Formát: klapka;meno;limit;sukromie    (oddeľovač bodkočiarka, riadky s # sú komentáre)\n"
    "# Meno sa zobrazí v prehľade hovorov, v rozúčtovaní aj v exporte do Excelu.\n"
    "# Limit je mesačný strop hovorného na klapku (0 alebo prázdne = bez limitu).\n"
    "# Súkromie: prázdne = normálna klapka, \"diskretna\" = maskované volané číslo,\n"
    "# \"skryta\" = klapka nie je v detailných zoznamoch (v súčtoch zostáva).\n"
    "# Súbor sa dá upraviť aj vo web rozhraní - záložka \"Klapky\".\n"
    "# Klapky bez mena zostávajú v súbore ako pripomienka, že meno chýba.\n"
    "klapka;meno;limit;sukromie\n";

const std::string kHlavickaSkupin =
    "# Brevlin - zaradenie klapiek do skupín (oddelení)\n"
    "# Formát: klapka;skupina    (oddeľovač bodkočiarka, riadky s # sú komentáre)\n"
    "# Klapka smie byť len v jednej skupine. Podľa skupín sa robia\n"
    "# medzisúčty v rozúčtovaní a dá sa podľa nich filtrovať.\n"
    "# Súbor sa dá upraviť aj vo web rozhraní - záložka \"Klapky\".\n"
    "klapka;skupina\n";

std::string Opakuj(std::string_view s, int n) {
  std::string o;
  for (int i = 0; i < n; ++i) o += s;
  return o;
}

std::vector<std::string> Klapky(const std::vector<ExtNameRow>& r) {
  std::vector<std::string> v;
  for (const auto& x : r) v.push_back(x.Ext);
  return v;
}

}  // namespace

TEST(ExtLess, Order) {
  struct Pripad {
    const char* a;
    const char* b;
    bool mensie;
  };
  const Pripad pripady[] = {
      {"9", "10", true},     {"10", "9", false},      {"10", "100", true}, {"100", "0A", true},  {"0A", "A1", true},
      {"A1", "B", true},     {"B", "A1", false},      {"20", "100", true}, {"099", "100", true}, {"100", "101", true},
      {"101", "101", false}, {"", "1", false},        {"1", "", true},     {"", "A", true},      {"12 ", "12", false},
      {"1a", "1", false},    {"9", "\xc3\xa1", true},
  };
  for (const auto& p : pripady) EXPECT_EQ(extLess(p.a, p.b), p.mensie) << p.a << " < " << p.b;

  std::vector<std::string> v = {"100", "20", "3", "A", "10B"};
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return extLess(a, b); });
  EXPECT_EQ(v, (std::vector<std::string>{"3", "20", "100", "10B", "A"}));
}

TEST(ExtNameStore, PrivacyLevels) {
  const std::pair<const char*, const char*> pripady[] = {
      {"diskretna", "diskretna"},
      {"Diskretna ", "diskretna"},
      {" SKRYTA", "skryta"},
      {"skryta", "skryta"},
      {"normalna", ""},
      {"", ""},
      {"skrytá", ""},
      {"dis kretna", ""},
  };
  for (const auto& [vstup, vystup] : pripady) EXPECT_EQ(PlatnyStupenSukromia(vstup), vystup) << vstup;
}

TEST(ExtNameStore, ValidationMessages) {
  struct Pripad {
    std::vector<ExtNameRow> riadky;
    std::string chyba;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Pripad pripady[] = {
      {{{Opakuj("1", 33), "", "", 0, ""}}, "neplatná klapka \"" + Opakuj("1", 33) + "\""},
      {{{"10;1", "", "", 0, ""}}, "neplatná klapka \"10;1\""},
      {{{"10\"1", "", "", 0, ""}}, "neplatná klapka \"10\\\"1\""},
      {{{"10\n1", "", "", 0, ""}}, "neplatná klapka \"10\\n1\""},
      {{{"10\r1", "", "", 0, ""}}, "neplatná klapka \"10\\r1\""},
      // Would be read back as a comment or as the header.
      {{{" #12", "", "", 0, ""}}, "neplatná klapka \"#12\""},
      {{{"Klapka", "", "", 0, ""}}, "neplatná klapka \"Klapka\""},
      {{{" 101 ", "Novák; Ján", "", 0, ""}},
       "meno klapky 101 nesmie obsahovať bodkočiarku, úvodzovky ani zalomenie riadka"},
      {{{"101", "\"Šéf\"", "", 0, ""}}, "meno klapky 101 nesmie obsahovať bodkočiarku, úvodzovky ani zalomenie riadka"},
      {{{"101", Opakuj("č", 61), "", 0, ""}}, "meno klapky 101 je dlhšie ako 60 znakov"},
      {{{"105", "A", "", 0, ""}, {" 105 ", "B", "", 0, ""}}, "klapka 105 je v zozname dvakrát"},
      {{{"101", "", "Obchod;Servis", 0, ""}},
       "názov skupiny pri klapke 101 nesmie obsahovať bodkočiarku, úvodzovky ani zalomenie riadka"},
      {{{"101", "", Opakuj("ž", 41), 0, ""}}, "názov skupiny pri klapke 101 je dlhší ako 40 znakov"},
      {{{"101", "", "", -1, ""}}, "limit pri klapke 101 nesmie byť záporný"},
      {{{"101", "", "", nan, ""}}, "limit pri klapke 101 musí byť konečné číslo"},
      {{{"101", "", "", inf, ""}}, "limit pri klapke 101 musí byť konečné číslo"},
      // The first failing row wins.
      {{{"101", "", "", -1, ""}, {"10;2", "", "", 0, ""}}, "limit pri klapke 101 nesmie byť záporný"},
  };
  for (const auto& p : pripady) {
    auto r = normalizeExtNameRows(p.riadky);
    ASSERT_FALSE(r) << p.chyba;
    EXPECT_EQ(r.error().text(), p.chyba);
  }
}

TEST(ExtNameStore, ValidationCleansAndSorts) {
  std::vector<ExtNameRow> vstup = {
      {" 105 ", " Novák ", " Obchod ", 25, "Diskretna "},
      {"", "bez klapky", "", 0, ""},
      {"  ", "", "", 0, ""},
      {"A", Opakuj("č", 60), Opakuj("ž", 40), 0, "iná"},
      {"20", "", "", 12.5, "SKRYTA"},
      {Opakuj("7", 32), "", "", 0, ""},
  };
  auto r = normalizeExtNameRows(vstup);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(Klapky(r->riadky), (std::vector<std::string>{"20", "105", Opakuj("7", 32), "A"}));
  EXPECT_EQ(r->riadky[0], (ExtNameRow{"20", "", "", 12.5, "skryta"}));
  EXPECT_EQ(r->riadky[1], (ExtNameRow{"105", "Novák", "Obchod", 25, "diskretna"}));
  EXPECT_EQ(r->riadky[3], (ExtNameRow{"A", Opakuj("č", 60), Opakuj("ž", 40), 0, ""}));
  // Only named extensions are in the names.
  EXPECT_EQ(r->mena.size(), 2u);
  EXPECT_EQ(r->mena.Name("105"), "Novák");
  EXPECT_EQ(r->mena.Label("105"), "105 \u2013 Novák");
  EXPECT_EQ(r->mena.Label("20"), "20");
}

TEST(ExtNameStore, FileContent) {
  auto r = normalizeExtNameRows({
      {"300", "Sklad", "", 0, ""},
      {"101", "Novák", "Obchod", 12.5, "diskretna"},
      {"102", "", "Obchod", 25, "skryta"},
      {"A1", "Recepcia", "Vedenie", 1e21, ""},
      {"103", "Malá", "", 0.1, ""},
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(ObsahKlapiek(r->riadky), kHlavickaKlapiek +
                                         "101;Novák;12.5;diskretna\n"
                                         "102;;25;skryta\n"
                                         "103;Malá;0.1;\n"
                                         "300;Sklad;;\n"
                                         "A1;Recepcia;1000000000000000000000;\n");
  EXPECT_EQ(ObsahSkupin(r->riadky), kHlavickaSkupin +
                                        "101;Obchod\n"
                                        "102;Obchod\n"
                                        "A1;Vedenie\n");
  EXPECT_EQ(ObsahKlapiek({}), kHlavickaKlapiek);
  EXPECT_EQ(ObsahSkupin({}), kHlavickaSkupin);
}

TEST(ExtNameStore, RowJson) {
  ExtNameRow r{"101", "Novák", "Obchod", 12.5, "skryta"};
  nlohmann::json j = r;
  EXPECT_EQ(
      j, nlohmann::json::parse(R"({"ext":"101","name":"Novák","skupina":"Obchod","limit":12.5,"sukromie":"skryta"})"));
  EXPECT_EQ(j.get<ExtNameRow>(), r);
  EXPECT_EQ(nlohmann::json::parse(R"({"ext":"7","limit":null})").get<ExtNameRow>(), (ExtNameRow{"7", "", "", 0, ""}));
  EXPECT_EQ(nlohmann::json::parse(R"({"ext":"7","limit":25.5})").get<ExtNameRow>().Limit, 25.5);
  // A limit is a number and nothing else: no text, however it is written, and no true read as 1.
  for (const char* zly : {R"("25,50")", R"("25.50")", "true", "false", "[25]", R"({"v":25})"}) {
    SCOPED_TRACE(zly);
    auto riadok = nlohmann::json::parse(std::string(R"({"ext":"7","limit":)") + zly + "}");
    EXPECT_THROW(riadok.get<ExtNameRow>(), nlohmann::json::type_error);
  }
}

TEST(ExtNameStore, ReplaceWritesBothFilesAndSwaps) {
  DocasnyPriecinok d;
  ExtNameStore s(d / "klapky.csv", d / "skupiny.csv");
  ASSERT_TRUE(s.Editable());
  EXPECT_EQ(s.Path(), d / "klapky.csv");

  ASSERT_TRUE(s.Replace({
      {"102", "Kováč", "Servis", 0, "skryta"},
      {" 101 ", "Novák", "Obchod", 25, "diskretna"},
      {"100", "", "Obchod", 0, ""},
      {"A", "", "", 0, "skryta"},
      {"9", "", "", 0, ""},
  }));
  EXPECT_EQ(Precitaj(d / "klapky.csv"), kHlavickaKlapiek +
                                            "9;;;\n"
                                            "100;;;\n"
                                            "101;Novák;25;diskretna\n"
                                            "102;Kováč;;skryta\n"
                                            "A;;;skryta\n");
  EXPECT_EQ(Precitaj(d / "skupiny.csv"), kHlavickaSkupin +
                                             "100;Obchod\n"
                                             "101;Obchod\n"
                                             "102;Servis\n");
  EXPECT_EQ(Zoznam(d.cesta()), (std::vector<std::string>{"klapky.csv", "skupiny.csv"}));

  EXPECT_EQ(s.Name("101"), "Novák");
  EXPECT_EQ(s.Label("102"), "102 \u2013 Kováč");
  EXPECT_EQ(s.Label("100"), "100");
  EXPECT_EQ(s.Name("999"), "");
  EXPECT_EQ(s.Skupina("101"), "Obchod");
  EXPECT_EQ(s.Skupina("9"), "");
  EXPECT_EQ(s.UrovenSukromia("101"), "diskretna");
  EXPECT_EQ(s.UrovenSukromia("100"), "");
  EXPECT_EQ(s.Limit("101"), 25);
  EXPECT_EQ(s.Limit("102"), 0);
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Skupiny(), (std::vector<std::string>{"Obchod", "Servis"}));
  EXPECT_EQ(s.KlapkyVSkupine("Obchod"), (std::vector<std::string>{"100", "101"}));
  EXPECT_EQ(s.KlapkyVSkupine("obchod"), std::vector<std::string>{});
  EXPECT_EQ(s.SkryteKlapky(), (std::vector<std::string>{"102", "A"}));

  // Extension 9 has nothing: it is not known to the directory.
  auto riadky = s.Riadky();
  std::vector<std::string> zname;
  for (const auto& [ext, r] : riadky) zname.push_back(ext);
  EXPECT_EQ(zname, (std::vector<std::string>{"100", "101", "102", "A"}));
  EXPECT_EQ(riadky.at("101"), (ExtNameRow{"101", "Novák", "Obchod", 25, "diskretna"}));

  // The rows are the whole new directory: what is left out is forgotten.
  ASSERT_TRUE(s.Replace({{"102", "Kováč", "", 0, ""}}));
  EXPECT_EQ(s.Name("101"), "");
  EXPECT_EQ(s.Skupina("102"), "");
  EXPECT_EQ(s.UrovenSukromia("102"), "");
  EXPECT_EQ(s.Skupiny(), std::vector<std::string>{});
  EXPECT_EQ(Precitaj(d / "skupiny.csv"), kHlavickaSkupin);

  ASSERT_TRUE(s.Replace({}));
  EXPECT_EQ(s.Count(), 0);
  EXPECT_TRUE(s.Riadky().empty());
  EXPECT_EQ(Precitaj(d / "klapky.csv"), kHlavickaKlapiek);
  EXPECT_EQ(Precitaj(d / "skupiny.csv"), kHlavickaSkupin);
}

TEST(ExtNameStore, ReplaceRefusedChangesNothing) {
  DocasnyPriecinok d;
  ExtNameStore bezCesty("", d / "skupiny.csv");
  EXPECT_FALSE(bezCesty.Editable());
  auto r = bezCesty.Replace({{"101", "Novák", "", 0, ""}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "cesta k súboru s menami klapiek nie je nastavená (ext_names v config.json)");
  EXPECT_EQ(Zoznam(d.cesta()), std::vector<std::string>{});

  ExtNameStore s(d / "klapky.csv", d / "skupiny.csv");
  ASSERT_TRUE(s.Replace({{"101", "Novák", "Obchod", 0, ""}}));
  std::string klapky = Precitaj(d / "klapky.csv");
  r = s.Replace({{"102", "Kováč", "", 0, ""}, {"102", "Iný", "", 0, ""}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "klapka 102 je v zozname dvakrát");
  EXPECT_EQ(Precitaj(d / "klapky.csv"), klapky);
  EXPECT_EQ(s.Name("101"), "Novák");
  EXPECT_EQ(s.Name("102"), "");
}

TEST(ExtNameStore, ReplaceWithoutGroupsFileKeepsDepartmentsInMemory) {
  DocasnyPriecinok d;
  ExtNameStore s(d / "sub/klapky.csv", "");
  ASSERT_TRUE(s.Replace({{"101", "Novák", "Obchod", 0, ""}}));
  EXPECT_EQ(s.Skupina("101"), "Obchod");
  EXPECT_EQ(Zoznam(d.cesta()), std::vector<std::string>{"sub"});
  EXPECT_EQ(Zoznam(d / "sub"), std::vector<std::string>{"klapky.csv"});
}

// When the departments file cannot be written, the names file gets its former
// content back and memory stays as it was, so files and directory never disagree.
TEST(ExtNameStore, ReplaceRollsBackWhenGroupsFileFails) {
  DocasnyPriecinok d;
  ExtNameStore s(d / "klapky.csv", d / "g/skupiny.csv");
  ASSERT_TRUE(s.Replace({{"101", "Novák", "Obchod", 25, "skryta"}}));
  const std::string klapky = Precitaj(d / "klapky.csv");
  // A folder where the departments file should be: the rename over it fails
  // for every user, root included.
  ASSERT_EQ(unlink((d / "g/skupiny.csv").c_str()), 0);
  ASSERT_EQ(mkdir((d / "g/skupiny.csv").c_str(), 0755), 0);

  auto r = s.Replace({{"102", "Kováč", "Servis", 0, ""}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("do skupiny.csv sa neda zapisat (" + d / "g/skupiny.csv" + ")"), std::string::npos)
      << r.error().text();
  EXPECT_EQ(Precitaj(d / "klapky.csv"), klapky);
  EXPECT_EQ(s.Name("101"), "Novák");
  EXPECT_EQ(s.Skupina("101"), "Obchod");
  EXPECT_EQ(s.Limit("101"), 25);
  EXPECT_EQ(s.UrovenSukromia("101"), "skryta");
  EXPECT_EQ(s.Name("102"), "");
  // No temporary file is left behind.
  EXPECT_EQ(Zoznam(d.cesta()), (std::vector<std::string>{"g", "klapky.csv"}));
  EXPECT_EQ(Zoznam(d / "g"), std::vector<std::string>{"skupiny.csv"});

  // Without a former names file, the failed replace leaves none.
  DocasnyPriecinok d2;
  ASSERT_EQ(mkdir((d2 / "skupiny.csv").c_str(), 0755), 0);
  ExtNameStore novy(d2 / "klapky.csv", d2 / "skupiny.csv");
  ASSERT_FALSE(novy.Replace({{"101", "Novák", "", 0, ""}}));
  EXPECT_EQ(Zoznam(d2.cesta()), std::vector<std::string>{"skupiny.csv"});
  EXPECT_EQ(novy.Count(), 0);
}

TEST(ExtNameStore, ReplaceFailingNamesFileChangesNothing) {
  DocasnyPriecinok d;
  Zapis(d / "subor", "x");
  // The names file's folder cannot be made: a file stands in its place.
  ExtNameStore s(d / "subor/klapky.csv", d / "skupiny.csv");
  auto r = s.Replace({{"101", "Novák", "Obchod", 0, ""}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("do priecinok pre klapky.csv sa neda zapisat (" + d / "subor" + ")", 0), 0u)
      << r.error().text();
  EXPECT_EQ(Zoznam(d.cesta()), std::vector<std::string>{"subor"});
  EXPECT_EQ(s.Count(), 0);
}

// Readers never see a half-replaced directory: every snapshot taken while
// two directories alternate is wholly one or the other.
TEST(ExtNameStore, ReadersSeeWholeDirectories) {
  DocasnyPriecinok d;
  ExtNameStore s(d / "klapky.csv", d / "skupiny.csv");
  auto stav = [](const std::string& x, int n) {
    std::vector<ExtNameRow> v;
    for (int i = 0; i < n; ++i) v.push_back({std::to_string(100 + i), x, x, 0, ""});
    return v;
  };
  ASSERT_TRUE(s.Replace(stav("A", 20)));
  std::atomic<bool> koniec{false};
  std::atomic<int> zle{0}, citani{0};
  std::vector<std::jthread> citatelia;
  for (int t = 0; t < 3; ++t) {
    citatelia.emplace_back([&] {
      while (!koniec) {
        auto r = s.Riadky();
        std::size_t ocakavane = r.begin()->second.Name == "A" ? 20 : 10;
        if (r.size() != ocakavane) ++zle;
        for (const auto& [ext, row] : r) {
          if (row.Name != r.begin()->second.Name || row.Skupina != row.Name) ++zle;
        }
        ++citani;
      }
    });
  }
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(s.Replace(i % 2 ? stav("A", 20) : stav("B", 10)));
  koniec = true;
  citatelia.clear();
  EXPECT_EQ(zle, 0);
  EXPECT_GT(citani, 0);
}

TEST(ExtNameStore, ReadingNamesFile) {
  struct Pripad {
    const char* nazov;
    std::string obsah;
    std::vector<ExtNameRow> riadky;
  };
  const Pripad pripady[] = {
      {"only comments and header", kHlavickaKlapiek, {}},
      {"hand-written with blanks", " 101 ; Novák ; 12,5 ; SKRYTA \n", {{"101", "Novák", "", 12.5, "skryta"}}},
      {"limits that are no limits",
       "1;a;0\n2;b;-3\n3;c;x\n4;d;inf\n5;e;nan\n6;f;0x10\n7;g;1.5e1\n",
       {{"1", "a", "", 0, ""},
        {"2", "b", "", 0, ""},
        {"3", "c", "", 0, ""},
        {"4", "d", "", 0, ""},
        {"5", "e", "", 0, ""},
        {"6", "f", "", 0, ""},
        {"7", "g", "", 15, ""}}},
      {"extension alone", "101\n", {{"101", "", "", 0, ""}}},
      {"headers in any case", "klapka;meno\nKLAPKA;meno;limit\n Klapka ;x\n101;A\n", {{"101", "A", "", 0, ""}}},
      {"empty first field", ";Bez klapky;5\n102;B\n", {{"102", "B", "", 0, ""}}},
      {"later line wins",
       "101;Starý;5;skryta\n102;B\n101;Nový\n",
       {{"101", "Nový", "", 0, ""}, {"102", "B", "", 0, ""}}},
      {"byte-order mark and CR LF",
       "\xEF\xBB\xBFklapka;meno;limit;sukromie\r\n101;Novák;25;diskretna\r\n\r\n",
       {{"101", "Novák", "", 25, "diskretna"}}},
      {"quoted fields and extra fields", "\"101\";\"Novák, Ján\";\"7\";;navyse\n", {{"101", "Novák, Ján", "", 7, ""}}},
      {"other levels are normal",
       "101;A;;Diskretna \n102;B;;verejna\n",
       {{"101", "A", "", 0, "diskretna"}, {"102", "B", "", 0, ""}}},
  };
  for (const auto& p : pripady) {
    DocasnyPriecinok d;
    Zapis(d / "klapky.csv", p.obsah);
    auto r = LoadKlapky(d / "klapky.csv");
    ASSERT_TRUE(r) << p.nazov << ": " << r.error().text();
    EXPECT_EQ(*r, p.riadky) << p.nazov;
  }
}

TEST(ExtNameStore, ReadingGroupsFile) {
  DocasnyPriecinok d;
  Zapis(d / "skupiny.csv", "\xEF\xBB\xBF" + kHlavickaSkupin +
                               "KLAPKA;skupina\n"
                               " 101 ; Obchod \n"
                               "102\n"
                               "103;\n"
                               ";Servis\n"
                               "104;Servis;navyse\n"
                               "101;Vedenie\n");
  auto r = LoadSkupiny(d / "skupiny.csv");
  ASSERT_TRUE(r) << r.error().text();
  std::map<std::string, std::string, PoradieKlapiek> ocakavane{{"101", "Vedenie"}, {"104", "Servis"}};
  EXPECT_EQ(*r, ocakavane);
}

TEST(ExtNameStore, MissingFilesAreEmpty) {
  DocasnyPriecinok d;
  for (const std::string& cesta : {std::string(), d / "nie.csv", d / "nie/je.csv"}) {
    auto k = LoadKlapky(cesta);
    ASSERT_TRUE(k) << cesta << ": " << k.error().text();
    EXPECT_TRUE(k->empty());
    auto s = LoadSkupiny(cesta);
    ASSERT_TRUE(s) << cesta;
    EXPECT_TRUE(s->empty());
  }
  auto n = NovyKlapkyStore(d / "nie.csv", "");
  EXPECT_FALSE(n.chyba);
  EXPECT_EQ(n.hodnota->Count(), 0);
}

TEST(ExtNameStore, LoadingFillsTheDirectory) {
  DocasnyPriecinok d;
  Zapis(d / "klapky.csv", kHlavickaKlapiek + "101;Novák;25;diskretna\n102;;;skryta\n103\n104;;3\n");
  Zapis(d / "skupiny.csv", kHlavickaSkupin + "101;Obchod\n105;Servis\n");
  auto n = NovyKlapkyStore(d / "klapky.csv", d / "skupiny.csv");
  ASSERT_FALSE(n.chyba) << n.chyba->text();
  const ExtNameStore& s = *n.hodnota;
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Label("101"), "101 \u2013 Novák");
  EXPECT_EQ(s.Limit("104"), 3);
  EXPECT_EQ(s.SkryteKlapky(), std::vector<std::string>{"102"});
  EXPECT_EQ(s.KlapkyVSkupine("Servis"), std::vector<std::string>{"105"});
  // 103 has only its extension: not known to the directory.
  std::vector<std::string> zname;
  for (const auto& [ext, r] : s.Riadky()) zname.push_back(ext);
  EXPECT_EQ(zname, (std::vector<std::string>{"101", "102", "104", "105"}));

  // What Replace writes reads back as the same directory.
  ExtNameStore kopia(d / "k2.csv", d / "s2.csv");
  std::vector<ExtNameRow> riadky;
  for (const auto& [ext, r] : s.Riadky()) riadky.push_back(r);
  ASSERT_TRUE(kopia.Replace(riadky));
  auto znova = NovyKlapkyStore(d / "k2.csv", d / "s2.csv");
  ASSERT_FALSE(znova.chyba);
  EXPECT_EQ(znova.hodnota->Riadky(), s.Riadky());
}

TEST(ExtNameStore, BrokenFileFailsAsAWhole) {
  DocasnyPriecinok d;
  const std::string dobre = "101;Novák;25;skryta\n";
  const std::string zle = "101;No\"vák\n102;Kováč\n";

  Zapis(d / "klapky.csv", zle);
  Zapis(d / "skupiny.csv", "101;Obchod\n");
  auto n = NovyKlapkyStore(d / "klapky.csv", d / "skupiny.csv");
  ASSERT_TRUE(n.chyba);
  EXPECT_EQ(n.chyba->text(), d / "klapky.csv" + ": chyba CSV na riadku 1, stĺpec 7: úvodzovka v poli bez úvodzoviek");
  EXPECT_TRUE(n.hodnota->Riadky().empty());
  EXPECT_TRUE(n.hodnota->Editable());

  Zapis(d / "klapky.csv", dobre);
  Zapis(d / "skupiny.csv", "101;\"Obchod\n");
  n = NovyKlapkyStore(d / "klapky.csv", d / "skupiny.csv");
  ASSERT_TRUE(n.chyba);
  EXPECT_EQ(n.chyba->text().rfind(d / "skupiny.csv" + ": chyba CSV na riadku 1", 0), 0u) << n.chyba->text();
  EXPECT_EQ(n.hodnota->Name("101"), "Novák");
  EXPECT_EQ(n.hodnota->UrovenSukromia("101"), "skryta");
  EXPECT_EQ(n.hodnota->Skupiny(), std::vector<std::string>{});

  // A path that is a folder cannot be read: the whole file fails.
  auto k = LoadKlapky(d.cesta());
  ASSERT_FALSE(k);
  EXPECT_NE(k.error().text().find(d.cesta()), std::string::npos) << k.error().text();
}

namespace {
class Zachytavac : public ZapisovacLogu {
public:
  Hotovo Zapis(std::string_view r) override {
    std::string t(r);
    riadky.push_back(t.substr(t.find(' ', t.find(' ') + 1) + 1));  // without date and time
    return {};
  }
  std::vector<std::string> riadky;
};

std::vector<std::string> LogStartu(const Config& cfg, std::shared_ptr<ExtNameStore>& names) {
  auto z = std::make_shared<Zachytavac>();
  logovanie::NastavZapisovac(z);
  names = AdresarPriStarte(cfg);
  logovanie::NastavZapisovac(nullptr);
  return z->riadky;
}
}  // namespace

TEST(ExtNameStore, StartUpLogLines) {
  DocasnyPriecinok d;
  Config cfg;
  cfg.ExtNames = d / "klapky.csv";
  cfg.Groups = d / "skupiny.csv";
  std::shared_ptr<ExtNameStore> a;

  EXPECT_EQ(LogStartu(cfg, a), std::vector<std::string>{"Mena klapiek nie su nastavene (" + cfg.ExtNames +
                                                        ") - doplnte ich vo webe v zalozke Klapky\n"});
  Zapis(cfg.ExtNames, "101;Novák\n102;Kováč\n103;;5\n");
  Zapis(cfg.Groups, "101;Obchod\n");
  EXPECT_EQ(LogStartu(cfg, a), std::vector<std::string>{"Mena klapiek nacitane: " + cfg.ExtNames + " (2 klapiek)\n"});
  EXPECT_EQ(a->Skupina("101"), "Obchod");
  EXPECT_EQ(a->Path(), cfg.ExtNames);

  // A broken departments file: the names are still used.
  Zapis(cfg.Groups, "101;\"Obchod\n");
  auto riadky = LogStartu(cfg, a);
  ASSERT_EQ(riadky.size(), 2u);
  EXPECT_EQ(riadky[0].rfind("UPOZORNENIE: mena klapiek sa nepodarilo nacitat (" + cfg.Groups + ": chyba CSV", 0), 0u)
      << riadky[0];
  EXPECT_NE(riadky[0].find(") - klapky budu bez mien\n"), std::string::npos) << riadky[0];
  EXPECT_EQ(riadky[1], "Mena klapiek nacitane: " + cfg.ExtNames + " (2 klapiek)\n");
  EXPECT_EQ(a->Name("102"), "Kováč");
}
