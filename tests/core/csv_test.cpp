#include "core/csv.h"

#include <cmath>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using Zaznamy = std::vector<ZaznamCSV>;

struct PripadCitania {
  const char* nazov;
  std::string text;
  Zaznamy ocakavane;
};
void PrintTo(const PripadCitania& p, std::ostream* os) { *os << p.nazov; }

class CitanieCSV : public ::testing::TestWithParam<PripadCitania> {};

TEST_P(CitanieCSV, GivesTheRecords) {
  const auto& p = GetParam();
  auto r = CitajCSV(p.text);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, p.ocakavane);
}

INSTANTIATE_TEST_SUITE_P(
    Pripady, CitanieCSV,
    ::testing::Values(PripadCitania{"zaklad", "a;b;c\nd;e\n", {{"a", "b", "c"}, {"d", "e"}}},
                      PripadCitania{"bez_konca_riadku", "a;b", {{"a", "b"}}},
                      PripadCitania{"crlf", "a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
                      PripadCitania{"cr_na_konci_textu", "a;b\r", {{"a", "b"}}},
                      PripadCitania{"osamely_cr_je_obsah", "a\rb;c\n", {{"a\rb", "c"}}},
                      PripadCitania{"komentare_a_prazdne", "# hlava\n\na;b\n   \n\t\r\n#x;y\nc\n", {{"a", "b"}, {"c"}}},
                      PripadCitania{"mriezka_inde_nie_je_komentar", " #a;b#\n", {{"#a", "b#"}}},
                      PripadCitania{"uvodne_medzery_prec_koncove_zostanu", "  a ; \tb \n", {{"a ", "b "}}},
                      PripadCitania{"uvodzovky", "\"a;b\";\"c\"\"d\"\n", {{"a;b", "c\"d"}}},
                      PripadCitania{"uvodzovky_za_medzerami", "x;  \"y z\"\n", {{"x", "y z"}}},
                      PripadCitania{"prazdne_v_uvodzovkach", "\"\";a\n", {{"", "a"}}},
                      PripadCitania{"viac_riadkov_v_poli", "\"a\r\nb\nc\";d\ne\n", {{"a\nb\nc", "d"}, {"e"}}},
                      PripadCitania{"komentar_vnutri_pola_je_obsah", "\"a\n#b\";c\n", {{"a\n#b", "c"}}},
                      PripadCitania{"oddelovac_na_konci", "a;\n;b\n", {{"a", ""}, {"", "b"}}},
                      PripadCitania{"uvodzovky_na_konci_textu", "a;\"b\"", {{"a", "b"}}},
                      PripadCitania{"bom_na_zaciatku", "\xEF\xBB\xBFprefix;b\n", {{"prefix", "b"}}},
                      PripadCitania{"bom_inde_zostava",
                                    "a;\xEF\xBB\xBF"
                                    "b\n",
                                    {{"a",
                                      "\xEF\xBB\xBF"
                                      "b"}}},
                      PripadCitania{"prazdny_text", "", {}}),
    [](const auto& pripad) { return std::string(pripad.param.nazov); });

struct PripadChyby {
  const char* nazov;
  std::string text;
  std::string chyba;
};
void PrintTo(const PripadChyby& p, std::ostream* os) { *os << p.nazov; }

class ChybyCSV : public ::testing::TestWithParam<PripadChyby> {};

TEST_P(ChybyCSV, ErrorsNameTheLineAndTheColumn) {
  const auto& p = GetParam();
  auto r = CitajCSV(p.text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), p.chyba);
}

INSTANTIATE_TEST_SUITE_P(
    Pripady, ChybyCSV,
    ::testing::Values(
        PripadChyby{"uvodzovka_v_poli", "a;b\nab;c\"d\n",
                    "chyba CSV na riadku 2, stĺpec 5: úvodzovka v poli bez úvodzoviek"},
        PripadChyby{"stlpec_v_znakoch", "žšč;x\"\n",
                    "chyba CSV na riadku 1, stĺpec 6: úvodzovka v poli bez úvodzoviek"},
        PripadChyby{"nieco_za_uzatvaracou", "\"ab\"c;d\n",
                    "chyba CSV na riadku 1, stĺpec 4: za uzatváracou úvodzovkou smie byť len oddeľovač alebo koniec "
                    "riadku"},
        PripadChyby{"medzera_za_uzatvaracou", "a;\"b\" ;c\n",
                    "chyba CSV na riadku 1, stĺpec 5: za uzatváracou úvodzovkou smie byť len oddeľovač alebo koniec "
                    "riadku"},
        PripadChyby{"neuzavrete", "# k\na;\n b;\"cd\nef\n",
                    "chyba CSV na riadku 3, stĺpec 4: pole v úvodzovkách nie je uzavreté"},
        PripadChyby{"riadok_po_viacriadkovom_poli", "\"a\nb\nc\";d\ne\"f\n",
                    "chyba CSV na riadku 4, stĺpec 2: úvodzovka v poli bez úvodzoviek"},
        PripadChyby{"chyba_za_viacriadkovym_polom", "x;\"a\nbc\"d\n",
                    "chyba CSV na riadku 2, stĺpec 3: za uzatváracou úvodzovkou smie byť len oddeľovač alebo koniec "
                    "riadku"}),
    [](const auto& pripad) { return std::string(pripad.param.nazov); });

TEST(CitanieCSV, AnotherSeparatorWithoutCommentsOrTrimmingCanBeSet) {
  NastavenieCSV n;
  n.oddelovac = ',';
  n.komentar = '\0';
  n.orezUvod = false;
  auto r = CitajCSV("#a, b,\"c,d\"\n", n);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Zaznamy{{"#a", " b", "c,d"}}));
  // Without trimming, a quote behind a blank is a stray quote.
  auto z = CitajCSV("a, \"b\"\n", n);
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().text(), "chyba CSV na riadku 1, stĺpec 4: úvodzovka v poli bez úvodzoviek");
}

TEST(CitanieCSV, TrimmingKeepsATabThatIsTheSeparator) {
  NastavenieCSV n;
  n.oddelovac = '\t';
  auto r = CitajCSV("a\t\t  b\n\t\n", n);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Zaznamy{{"a", "", "b"}, {"", ""}}));
}

TEST(ParseNum, DecimalNumbersWithAPointOrAComma) {
  struct P {
    const char* vstup;
    double hodnota;
  };
  for (const P& p : {P{"0,10", 0.10}, P{" 1.5 ", 1.5}, P{"-2", -2}, P{"+3,25", 3.25}, P{".5", 0.5}, P{"5.", 5},
                     P{"1e-3", 0.001}, P{"2,5E+2", 250}, P{"0", 0}, P{"007", 7}}) {
    auto v = parseNum(p.vstup);
    ASSERT_TRUE(v.has_value()) << p.vstup;
    EXPECT_DOUBLE_EQ(*v, p.hodnota) << p.vstup;
  }
}

TEST(ParseNum, InfinitiesNotANumberAndHexAreRefused) {
  for (const char* zle : {"",     " ",      "abc",     "nan",   "NaN",    "-nan",  "inf", "+inf",  "-Infinity",
                          "0x10", "0x1p-2", "1,000.5", "1.2.3", "1 000",  "1e",    "1e+", "e5",    "+",
                          "-",    ".",      "--1",     "1e400", "-1e400", "1_000", "12a", "1e-400"}) {
    EXPECT_FALSE(parseNum(zle).has_value()) << zle;
  }
}

TEST(ParseCele, WholeNumbers) {
  EXPECT_EQ(ParseCele(" 60 "), 60);
  EXPECT_EQ(ParseCele("-1"), -1);
  EXPECT_EQ(ParseCele("+0"), 0);
  EXPECT_EQ(ParseCele("9223372036854775807"), std::numeric_limits<long long>::max());
  EXPECT_EQ(ParseCele("-9223372036854775808"), std::numeric_limits<long long>::min());
  for (const char* zle : {"", "1.0", "1,5", "6O", "9223372036854775808", "-9223372036854775809", "+", "1e2", "0x1"}) {
    EXPECT_FALSE(ParseCele(zle).has_value()) << zle;
  }
}

}  // namespace
}  // namespace brevlin
