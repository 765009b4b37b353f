/*
 * Exercises the billing rating code: the decimal rounding helper, pricing of single calls by a
 * Rater, loading price lists from semicolon CSV files, per-trunk rating, and the sample price
 * lists in the source tree. A Rater sorts its rules longest prefix first, normalises a number by
 * its numbering plan, and prices billed seconds through first and next intervals plus a setup fee.
 * The Cennik fixture writes each list into a temporary folder. It checks plan detection, the
 * record numbers in errors and the error texts. Linky builds on it with a Config of four trunks
 * and a default Rater made in SetUp.
 */
#include "billing/rating.h"
#include "cesty_testov.h"

#include <cerrno>
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/retazce.h"
#include "core/cesty.h"
#include "core/csv.h"
#include "pomocky.h"

namespace brevlin {
namespace {

using test::DocasnyPriecinok;
using test::Zapis;

// Builds a Rule with defaults of 0.60 a minute, no setup fee and 60/60 intervals; the operator
// comes last here but goes third into Rule.
Rule Pr(std::string prefix, std::string name, double ppm = 0.6, double fee = 0, int first = 60, int next = 60,
        std::string op = "") {
  return Rule{std::move(prefix), std::move(name), std::move(op), ppm, fee, first, next};
}

// ---- Rounding ----

TEST(ZaokruhliNa, HalvesRoundAwayFromZeroAsWrittenInDecimal) {
  // One case: the input, the number of decimal places, and the exact value expected.
  struct P {
    double x;
    int d;
    double v;
  };
  // The cases expect a decimal half to round outward even where the double lies below it, as with
  // 1.005 and 2.675, while values like 12.4999 or 1e14 + 0.25 round down.
  for (const P& p : {
           P{90 * 0.0999 / 60, 4, 0.1499},  // 0.14985 lies just below the half in binary
           P{0.00005, 4, 0.0001},
           P{-0.00005, 4, -0.0001},
           P{0.000049, 4, 0},
           P{1.005, 2, 1.01},
           P{2.675, 2, 2.68},
           P{-2.675, 2, -2.68},
           P{0.21000000000000002, 4, 0.21},
           P{12.5, 0, 13},
           P{-12.5, 0, -13},
           P{12.4999, 0, 12},
           P{0.333333, 2, 0.33},
           P{123456.78905, 4, 123456.7891},
           // Large amounts: a whole number stays whole, a half still rounds up.
           P{1e14, 0, 1e14},
           P{-1e14, 0, -1e14},
           P{1e14 + 0.5, 0, 1e14 + 1},
           P{1e14 + 0.25, 0, 1e14},
           P{123456789012.34, 2, 123456789012.34},
           P{4e15, 0, 4e15},
       }) {
    // Exact equality: the result must be the very double nearest the expected decimal, not merely
    // close to it.
    EXPECT_EQ(ZaokruhliNa(p.x, p.d), p.v) << p.x << " na " << p.d;
  }
  // A tiny negative value that rounds to zero must come back as +0, not -0.
  EXPECT_FALSE(std::signbit(ZaokruhliNa(-0.00001, 4)));
}

// ---- Pricing one call ----

struct PripadIntervalu {
  // First interval in seconds.
  int prvy;
  // Next interval in seconds.
  int dalsi;
  // Billed seconds of the call.
  std::int64_t billsec;
  int uctovane;  // charged seconds
};
// Lets gtest print a case as "first/next billsec s" in failure output.
void PrintTo(const PripadIntervalu& p, std::ostream* os) {
  *os << p.prvy << "/" << p.dalsi << " " << p.billsec << " s";
}

class Intervaly : public ::testing::TestWithParam<PripadIntervalu> {};

// Traces: 60/60 with 61 s charges the 60 s first block plus one 60 s step, 120 s; 30/1 with 10 s
// charges the whole 30 s first block; 60/0 charges only the first block however long; -5/10 with 7
// s charges 10, like a first interval of 0.
TEST_P(Intervaly, BilledSecondsFollowTheFirstAndNextIntervals) {
  const auto& p = GetParam();
  // 0.60 a minute: one charged second costs exactly 0.01.
  Rater r("t", PlanSK, {Pr("", "Vsetko", 0.6, 0, p.prvy, p.dalsi)});
  Ocenenie o = r.Rate("0903123456", p.billsec);
  EXPECT_EQ(o.Name, "Vsetko");
  // The expected cost goes through the same four-place rounding, so 61 charged seconds expect
  // 0.61.
  EXPECT_DOUBLE_EQ(o.Cost, ZaokruhliNa(p.uctovane * 0.01, 4)) << p.prvy << "/" << p.dalsi << " " << p.billsec << " s";
}

// The 0 first-interval cases charge like 60/60 with a next step of 60, and 0/0 charges nothing.
INSTANTIATE_TEST_SUITE_P(Pripady, Intervaly,
                         ::testing::Values(PripadIntervalu{60, 60, 1, 60}, PripadIntervalu{60, 60, 60, 60},
                                           PripadIntervalu{60, 60, 61, 120}, PripadIntervalu{60, 60, 120, 120},
                                           PripadIntervalu{60, 60, 121, 180}, PripadIntervalu{30, 1, 10, 30},
                                           PripadIntervalu{30, 1, 30, 30}, PripadIntervalu{30, 1, 31, 31},
                                           PripadIntervalu{30, 1, 45, 45}, PripadIntervalu{0, 60, 1, 60},
                                           PripadIntervalu{0, 60, 60, 60}, PripadIntervalu{0, 60, 61, 120},
                                           PripadIntervalu{60, 0, 600, 60}, PripadIntervalu{0, 0, 100, 0},
                                           PripadIntervalu{-5, 10, 7, 10}, PripadIntervalu{1, 1, 59, 59}));

// Zero or negative billed seconds give an empty name, operator and cost even though the rule has a
// 0.05 setup fee.
TEST(Rate, WithoutBilledSecondsTheResultIsEmpty) {
  Rater r("t", PlanSK, {Pr("", "Vsetko", 0.6, 0.05)});
  for (std::int64_t s : {0, -1}) {
    Ocenenie o = r.Rate("0903123456", s);
    EXPECT_EQ(o.Name, "");
    EXPECT_EQ(o.Operator, "");
    EXPECT_EQ(o.Cost, 0);
  }
  // A default-constructed Rater has no rules, so even a priced call finds no destination name.
  Ocenenie prazdny = Rater().Rate("0903123456", 60);
  EXPECT_EQ(prazdny.Name, "");
  EXPECT_EQ(prazdny.Cost, 0);
}

TEST(Rate, ASetupFeeIsAddedToEveryCall) {
  Rater r("t", PlanSK, {Pr("09", "Mobil", 0.10, 0.01, 60, 60, "Op"), Pr("0800", "Zadarmo", 0.10, 0.05, 0, 0)});
  // 61 s at 60/60 is two minutes: 2 × 0.10 + 0.01 fee = 0.21.
  Ocenenie o = r.Rate("0903123456", 61);  // 120 charged seconds
  EXPECT_EQ(o.Name, "Mobil");
  EXPECT_EQ(o.Operator, "Op");
  EXPECT_DOUBLE_EQ(o.Cost, 0.21);
  // Both intervals 0: the setup fee alone, however long the call.
  EXPECT_DOUBLE_EQ(r.Rate("0800123456", 3600).Cost, 0.05);
}

// The expected costs are compared with EXPECT_EQ, so rounding must land on the exact double.
TEST(Rate, PricesAreRoundedToFourPlacesAwayFromZero) {
  Rater r("t", PlanSK,
          {Pr("09", "Mobil", 0.0999, 0, 30, 30), Pr("02", "Dobropis", -0.0999, 0, 30, 30),
           Pr("03", "Tretina", 0.07, 0, 60, 1)});
  // 90 s at 30/30 charges 90 s: 1.5 × 0.0999 = 0.14985, and the half rounds up.
  EXPECT_EQ(r.Rate("0903123456", 90).Cost, 0.1499);   // exactly 0.14985
  EXPECT_EQ(r.Rate("0212345678", 90).Cost, -0.1499);  // a credit rounds away from zero too
  // A 60/1 rule with 61 s charges 61 s, so 61/60 × 0.07.
  EXPECT_EQ(r.Rate("0312345678", 61).Cost, 0.0712);   // 0.0711666…
}

// A number that no prefix matches gets this fixed name and cost 0, and Pravidlo returns null.
TEST(Rate, AnUnknownDestinationIsNamedSoAndCostsNothing) {
  Rater r("t", PlanSK, {Pr("09", "Mobil")});
  Ocenenie o = r.Rate("0212345678", 60);
  EXPECT_EQ(o.Name, "Neznáma destinácia");
  EXPECT_EQ(o.Operator, "");
  EXPECT_EQ(o.Cost, 0);
  EXPECT_EQ(r.Pravidlo("0212345678"), nullptr);
}

// Includes two rules with prefix "09", an empty prefix that matches anything, and "*" to show
// prefixes need not be digits.
TEST(Pravidlo, TheLongestMatchingPrefixWins) {
  Rater r("t", PlanSK,
          {Pr("0", "Pevna"), Pr("0903", "Telekom 0903"), Pr("", "Ostatne"), Pr("09", "Mobil"), Pr("090312", "Ustredna"),
           Pr("00", "Zahranicie"), Pr("09", "Mobil druhy"), Pr("*", "Hviezdicka")});
  struct P {
    const char* cislo;
    const char* nazov;
  };
  for (const P& p : {P{"0903123456", "Ustredna"}, P{"0903999999", "Telekom 0903"}, P{"0905123456", "Mobil"},
                     P{"+421903123456", "Ustredna"}, P{"00421905123456", "Mobil"}, P{"0212345678", "Pevna"},
                     P{"+4369912345678", "Zahranicie"}, P{"112", "Ostatne"}, P{"*21#", "Hviezdicka"}, P{"", "Ostatne"},
                     P{"09", "Mobil"}}) {
    // "+421903123456" and "00421905123456" match as 0903… and 0905… after PlanSK normalisation; of
    // the two "09" rules the first given wins.
    const Rule* pr = r.Pravidlo(p.cislo);
    ASSERT_NE(pr, nullptr) << p.cislo;
    EXPECT_EQ(pr->Name, p.nazov) << p.cislo;
  }
  // Longest first; of equal prefixes the one given first stays first.
  std::vector<std::string> poradie;
  // Rules() holds the sorted order: longer prefix first, and equal lengths keep their input order
  // (Mobil, Zahranicie, Mobil druhy).
  for (const Rule& pr : r.Rules()) poradie.push_back(pr.Name);
  EXPECT_EQ(poradie, (std::vector<std::string>{"Ustredna", "Telekom 0903", "Mobil", "Zahranicie", "Mobil druhy",
                                               "Pevna", "Hviezdicka", "Ostatne"}));
}

// Under PlanCZ both "+420602…" and "0602…" reach the "60" rule, and a Slovak number in
// international form reaches "00421".
TEST(Pravidlo, TheNumberIsNormalisedByThePriceListsPlan) {
  Rater cz("t", PlanCZ, {Pr("60", "Mobil CZ"), Pr("00421", "Slovensko")});
  EXPECT_EQ(cz.Pravidlo("+420602123456")->Name, "Mobil CZ");
  EXPECT_EQ(cz.Pravidlo("0602123456")->Name, "Mobil CZ");
  EXPECT_EQ(cz.Pravidlo("+421903123456")->Name, "Slovensko");
  // The zero plan normalises like PlanSK.
  Rater nulovy("t", CislovaciPlan{}, {Pr("09", "Mobil")});
  EXPECT_EQ(nulovy.Pravidlo("+421903123456")->Name, "Mobil");
}

// The prefix tree must choose exactly what a scan of the ordered rules would.
TEST(Pravidlo, StromDavaToIsteAkoPrechodPravidiel) {
  // A fixed seed keeps the 600 rules and 20000 numbers the same on every run.
  std::mt19937 g(12345);
  const std::string znaky = "0123456789*#+";
  auto nahodny = [&](int maxDlzka) {
    std::string s;
    // Length from 0 to maxDlzka, so empty prefixes and empty numbers occur.
    int n = std::uniform_int_distribution<int>(0, maxDlzka)(g);
    for (int i = 0; i < n; ++i) {
      // Mostly digits, now and then another byte.
      int k = std::uniform_int_distribution<int>(0, 40)(g);
      // k runs 0..40: values below 38 give the digit k % 10, and 38, 39 and 40 give '+', '*' and
      // '#'.
      s += k < 38 ? znaky[k % 10] : znaky[10 + k % 3];
    }
    return s;
  };
  std::vector<Rule> pravidla;
  // Up to 5 characters from a small alphabet, so many prefixes repeat and the tie order matters.
  for (int i = 0; i < 600; ++i) pravidla.push_back(Pr(nahodny(5), "r" + std::to_string(i)));
  Rater r("t", PlanZiadny, pravidla);
  for (int i = 0; i < 20000; ++i) {
    std::string cislo = nahodny(9);
    // The reference scan works on the normalised number, as Pravidlo does.
    std::string n = PlanZiadny.Normalizuj(cislo);
    const Rule* linearne = nullptr;
    // Rules() is sorted longest first, so the first prefix match in order is the expected answer.
    for (const Rule& pr : r.Rules()) {
      if (ZacinaNa(n, pr.Prefix)) {
        linearne = &pr;
        break;
      }
    }
    // Compares pointers, so among equal prefixes the tree must return the same Rule object the
    // scan finds.
    ASSERT_EQ(r.Pravidlo(cislo), linearne) << cislo;
  }
}

// ---- Loading a price list ----

class Cennik : public ::testing::Test {
protected:
  // Writes the content to a file of that name in the temporary folder and returns its path.
  std::string Subor(const std::string& meno, const std::string& obsah) {
    std::string c = dir_ / meno;
    Zapis(c, obsah);
    return c;
  }
  // The temporary folder; its operator / gives a path string inside it.
  DocasnyPriecinok dir_;
};

// Column order of a list: prefix, name, operator, price a minute, setup fee, first and next
// interval.
const char* kHlavicka = "prefix;nazov;operator;cena;poplatok;prvy;dalsi\n";
// A single data row with a decimal comma; with kHlavicka before it a list has exactly one rule.
const char* kRiadok = "09;Mobil;;0,07;0;60;1\n";

// A "# plan:" or "# Profil:" line before the first record chooses the plan, ignoring case, spaces
// and CR. "none", "ziadny" and "-" give "-". Only the first such line counts, and a line without a
// colon does not. Without one, a "cz_", "pl_" or "sk_" start of the file name decides, else sk.
TEST_F(Cennik, ThePlanLineChoosesThePlan) {
  struct P {
    const char* meno;
    std::string zaciatok;
    const char* kod;
  };
  for (const P& p : {
           P{"a.csv", "# plan: cz\n", "cz"},
           P{"a.csv", "#PLAN:CZ\r\n", "cz"},
           P{"a.csv", "#   Profil:  PL  \n", "pl"},
           P{"a.csv", "# plan: none\n", "-"},
           P{"a.csv", "# plan: ziadny\n", "-"},
           P{"cz_a.csv", "# plan: -\n", "-"},
           P{"a.csv", "\n  \n# Cennik firmy\n#\n  # plan: cz\n", "cz"},
           P{"a.csv", "# plan: pl\n# plan: cz\n", "pl"},
           P{"a.csv", std::string(kHlavicka) + "# plan: cz\n", "sk"},  // behind the first data line
           P{"cz_a.csv", "", "cz"},
           P{"CZ_Operator.csv", "", "cz"},
           P{"pl_a.csv", "", "pl"},
           P{"sk_a.csv", "", "sk"},
           P{"cennik.csv", "# plan cz\n", "sk"},
           P{"xcz_a.csv", "", "sk"},
       }) {
    // Each case rewrites the same file name, so one file per case is enough.
    std::string c = Subor(p.meno, p.zaciatok + kHlavicka + kRiadok);
    auto r = LoadPricelist(c);
    ASSERT_TRUE(r) << p.zaciatok << ": " << r.error().text();
    EXPECT_EQ(r->Plan().Kod, p.kod) << p.meno << " " << p.zaciatok;
    // The header line is recognised and not turned into a rule.
    EXPECT_EQ(r->Rules().size(), 1u);
  }
}

// On a system where "\" is an ordinary character the file below is literally named "x\cz_b.csv".
TEST_F(Cennik, APathWithBackslashesStillNamesThePlan) {
  std::string c = Subor("pl_a.csv", kRiadok);
  // The base name is the text after the last "/" or "\".
  EXPECT_EQ(LoadPricelist(c)->Plan(), PlanPL);
  Zapis(dir_ / "x\\cz_b.csv", kRiadok);
  auto r = LoadPricelist(dir_ / "x\\cz_b.csv");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Plan(), PlanCZ);
  // The name drops the ".csv" and the part before the last backslash.
  EXPECT_EQ(r->Name(), "cz_b");
}

// The unknown code is quoted in lower case, as "SK-2" becomes "sk-2"; in the last case the plan
// error is reported although the row's price "x" is bad too.
TEST_F(Cennik, AnUnknownPlanIsRefusedWithItsCode) {
  struct P {
    std::string obsah;
    const char* kod;
  };
  for (const P& p : {P{"# plan: de\n" + std::string(kHlavicka), "\"de\""}, P{"# plan:\n", "\"\""},
                     P{"# Profil: SK-2\n09;a;;x;0;0;0\n", "\"sk-2\""}}) {
    std::string c = Subor("a.csv", p.obsah);
    auto r = LoadPricelist(c);
    ASSERT_FALSE(r) << p.obsah;
    // Unlike row errors, this text also lists the supported codes.
    EXPECT_EQ(r.error().text(),
              "cennik " + c + ": neznamy profil cislovacieho planu " + p.kod + " (podporovane: sk, cz, pl, -)");
  }
}

// Records are counted with the header but without blank and comment lines: a short row still takes
// a number, and a quoted field over several lines is one record.
TEST_F(Cennik, ABadRowIsNamedByItsRecordNumber) {
  struct P {
    std::string riadky;
    int zaznam;
  };
  for (const P& p : {
           // Also rejected: nan, inf, hex, overflow such as 1e400, a thousands separator, a
           // fractional or empty interval, and an interval beyond int.
           P{std::string(kHlavicka) + "kratky;1;2\n" + kRiadok + "02;Pevna;;abc;0;60;1\n", 4},
           P{"# komentar\n\n" + std::string(kHlavicka) + "\n# dalsi\n02;Pevna;;nan;0;60;1\n", 2},
           P{"02;Pevna;;inf;0;60;1\n", 1},
           P{"02;Pevna;;-inf;0;60;1\n", 1},
           P{"02;Pevna;;0x10;0;60;1\n", 1},
           P{"02;Pevna;;1e400;0;60;1\n", 1},
           P{"02;Pevna;;1.000,5;0;60;1\n", 1},
           P{"02;Pevna;;0,1;x;60;1\n", 1},
           P{"02;Pevna;;0,1;0;1.5;1\n", 1},
           P{"02;Pevna;;0,1;0;60;\n", 1},
           P{"02;Pevna;;0,1;0;60;99999999999\n", 1},
           P{std::string(kRiadok) + "\"02\n\";\"Viac\nriadkov\";;0,1;0;60;1\n03;a;;?;0;0;0\n", 3},
       }) {
    std::string c = Subor("a.csv", p.riadky);
    auto r = LoadPricelist(c);
    ASSERT_FALSE(r) << p.riadky;
    EXPECT_EQ(r.error().text(), "cennik " + c + ": chybny riadok " + std::to_string(p.zaznam)) << p.riadky;
  }
}

// Fields are trimmed, quoted fields may hold ";" and doubled quotes, rows of six fields are
// skipped, and fields past the seventh are ignored.
TEST_F(Cennik, TheFieldsOfARowAreTrimmedQuotedAndParsed) {
  std::string c = Subor("a.csv", std::string("PREFIX;x;y;z;w;v;u\n") +
                                     "09;a;;1;0;60\n"  // six fields: ignored
                                     " 0903 ; Telekom ; ST ; 0,1 ; 0.02 ; 30 ; 1 ;navyse;x\n"
                                     "\"02;x\";\"Pevna \"\"A\"\"\";;+1e-1;0;-1;0\n"
                                     ";Ostatne;;0;0;0;0\n");
  // Both "0,1" and "0.02" parse, as does "+1e-1", and a negative interval is kept as given.
  auto r = LoadPricelist(c);
  ASSERT_TRUE(r) << r.error().text();
  // The six-field row and the header make no rule, so three remain, sorted with the two
  // four-character prefixes first.
  ASSERT_EQ(r->Rules().size(), 3u);
  const Rule& t = r->Rules()[0];
  EXPECT_EQ(t.Prefix, "0903");
  EXPECT_EQ(t.Name, "Telekom");
  EXPECT_EQ(t.Operator, "ST");
  EXPECT_DOUBLE_EQ(t.PricePerMin, 0.1);
  EXPECT_DOUBLE_EQ(t.SetupFee, 0.02);
  EXPECT_EQ(t.FirstInterval, 30);
  EXPECT_EQ(t.NextInterval, 1);
  const Rule& p = r->Rules()[1];
  EXPECT_EQ(p.Prefix, "02;x");
  EXPECT_EQ(p.Name, "Pevna \"A\"");
  EXPECT_DOUBLE_EQ(p.PricePerMin, 0.1);
  EXPECT_EQ(p.FirstInterval, -1);
  EXPECT_EQ(r->Rules()[2].Prefix, "");
}

TEST_F(Cennik, ACsvErrorGivesItsTextAfterThePriceListsName) {
  std::string obsah = std::string(kHlavicka) + "09;Mo\"bil;;0,07;0;60;1\n";
  std::string c = Subor("a.csv", obsah);
  auto r = LoadPricelist(c);
  ASSERT_FALSE(r);
  auto csv = CitajCSV(obsah);
  ASSERT_FALSE(csv);
  // The reader's text, behind the list it comes from.
  EXPECT_EQ(r.error().text(), "cennik " + c + ": " + csv.error().text());
  // The CSV reader's own text follows "cennik <path>: " unchanged.
  EXPECT_EQ(r.error().text(), "cennik " + c + ": chyba CSV na riadku 2, stĺpec 6: úvodzovka v poli bez úvodzoviek");
}

// A read failure is returned as the file reader gave it, without the "cennik" prefix.
TEST_F(Cennik, AnUnreadableFileIsAnError) {
  std::string c = dir_ / "chyba.csv";
  auto r = LoadPricelist(c);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), CitajSubor(c).error().text());
  EXPECT_EQ(r.error().text(), "open " + c + ": No such file or directory");
}

// CitajCennik takes the bytes and the path apart; it must give the same result, or the same error
// text, as LoadPricelist on that file.
TEST_F(Cennik, TheFilesBytesReadAsTheFileDoes) {
  // The reader of the bytes takes the plan, the name and the messages from
  // the path it is given, without opening it.
  for (const std::string& obsah :
       {std::string(kHlavicka) + kRiadok, "# plan: pl\n" + std::string(kRiadok), std::string("# plan: de\n"),
        std::string("02;Pevna;;abc;0;60;1\n"), std::string(kHlavicka) + "09;Mo\"bil;;0,07;0;60;1\n"}) {
    std::string c = Subor("cz_a.csv", obsah);
    auto zSuboru = LoadPricelist(c);
    // The path starts with "cz_", so the plan is cz unless a plan line says otherwise.
    auto zBajtov = CitajCennik(obsah, c);
    ASSERT_EQ(zBajtov.has_value(), zSuboru.has_value()) << obsah;
    if (!zSuboru) {
      EXPECT_EQ(zBajtov.error().text(), zSuboru.error().text());
      continue;
    }
    EXPECT_EQ(zBajtov->Name(), "cz_a");
    EXPECT_EQ(zBajtov->Plan(), zSuboru->Plan());
    ASSERT_EQ(zBajtov->Rules().size(), zSuboru->Rules().size());
    EXPECT_EQ(zBajtov->Rules()[0].Name, zSuboru->Rules()[0].Name);
  }
  // The path need not exist; only its base name is used.
  auto r = CitajCennik(kRiadok, "/nikde/pl_b.csv");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Plan(), PlanPL);
  EXPECT_EQ(r->Name(), "pl_b");
  // The row's price "x" fails, and the message carries the path given.
  EXPECT_EQ(CitajCennik("01;a;;x;0;0;0\n", "/nikde/b.csv").error().text(), "cennik /nikde/b.csv: chybny riadok 1");
}

// Only a lower-case ".csv" is removed, once: "Op.CSV" keeps its extension and "a.csv.csv" loses
// one.
TEST_F(Cennik, ThePriceListIsNamedByItsFileWithoutTheExtension) {
  struct P {
    const char* subor;
    const char* meno;
  };
  for (const P& p : {P{"sk_vzor.csv", "sk_vzor"}, P{"Op.CSV", "Op.CSV"}, P{"bez", "bez"}, P{"a.csv.csv", "a.csv"}}) {
    auto r = LoadPricelist(Subor(p.subor, kRiadok));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->Name(), p.meno);
  }
}

TEST_F(Cennik, AByteOrderMarkIsSkipped) {
  // Spreadsheet programs save UTF-8 with a byte-order mark; the plan line and
  // the header behind it still count.
  std::string c = Subor("a.csv", "\xEF\xBB\xBF# plan: cz\n" + std::string(kHlavicka) + "60;Mobil;;0,9;0;60;1\n");
  auto r = LoadPricelist(c);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Plan(), PlanCZ);
  ASSERT_EQ(r->Rules().size(), 1u);
  EXPECT_EQ(r->Pravidlo("+420602123456")->Name, "Mobil");

  // Here the mark precedes the header, which must still be recognised and not become a rule.
  std::string h = Subor("b.csv", "\xEF\xBB\xBF" + std::string(kHlavicka) + kRiadok);
  auto rh = LoadPricelist(h);
  ASSERT_TRUE(rh) << rh.error().text();
  EXPECT_EQ(rh->Rules().size(), 1u);
}

TEST_F(Cennik, ASingleRuleWithAnEmptyPrefixPricesEverything) {
  auto r = LoadPricelist(Subor("a.csv", ";Vsetko;Op;0,6;0;60;60\n"));
  ASSERT_TRUE(r) << r.error().text();
  // Even a number with no digits such as "x" matches the empty prefix.
  for (const char* cislo : {"0903123456", "+12125551234", "112", "*21#", "x"}) {
    Ocenenie o = r->Rate(cislo, 30);
    EXPECT_EQ(o.Name, "Vsetko") << cislo;
    EXPECT_EQ(o.Operator, "Op");
    EXPECT_DOUBLE_EQ(o.Cost, 0.6) << cislo;
  }
}

// ---- Rating per trunk ----

class Linky : public Cennik {
protected:
  // The default list is sk by its name; the own list is cz by its plan line, and its rule has its
  // own operator.
  void SetUp() override {
    cfg_.Pricelist = Subor("sk_def.csv", "09;Mobil SK;Pravidlo;0,06;0;60;60\n");
    std::string vlastny = Subor("vlastny.csv", "# plan: cz\n60;Mobil CZ;Vlastny;1,2;0;60;60\n");
    // T1: own list and an operator from the configuration.
    cfg_.Trunks["T1"] = TrunkConfig{"O2", vlastny, 0, 0};
    // T2: own list, no operator, so the rule's operator "Vlastny" is used.
    cfg_.Trunks["T2"] = TrunkConfig{"", vlastny, 0, 0};
    // T3: an operator but no own list, so it prices with the default list.
    cfg_.Trunks["T3"] = TrunkConfig{"Telekom", "", 0, 0};
    // T4 names the default list's path as its own list.
    cfg_.Trunks["T4"] = TrunkConfig{"", cfg_.Pricelist, 0, 0};
    auto def = LoadPricelist(cfg_.Pricelist);
    ASSERT_TRUE(def) << def.error().text();
    // The default Rater is shared between the tests' NewTrunkRating calls.
    def_ = std::make_shared<const Rater>(std::move(*def));
  }
  Config cfg_;
  std::shared_ptr<const Rater> def_;
};

// A trunk that is not configured, or an empty trunk, falls back to the default list and its rule's
// operator.
TEST_F(Linky, ATrunkUsesItsOwnPriceListAndOperator) {
  auto tr = NewTrunkRating(cfg_, def_);
  ASSERT_TRUE(tr) << tr.error().text();
  struct P {
    const char* linka;
    const char* cislo;
    const char* nazov;
    const char* op;
    double cena;
  };
  // 45 s at 60/60 charges one minute, so 1.2 and 0.06 are the prices a minute.
  for (const P& p : {
           P{"T1", "602123456", "Mobil CZ", "O2", 1.2},
           P{"T2", "602123456", "Mobil CZ", "Vlastny", 1.2},
           P{"T3", "0903123456", "Mobil SK", "Telekom", 0.06},
           P{"T3", "0212345678", "Neznáma destinácia", "Telekom", 0},
           P{"T4", "0903123456", "Mobil SK", "Pravidlo", 0.06},
           P{"iná", "0903123456", "Mobil SK", "Pravidlo", 0.06},
           P{"", "0903123456", "Mobil SK", "Pravidlo", 0.06},
           P{"T1", "0903123456", "Neznáma destinácia", "O2", 0},
       }) {
    Ocenenie o = tr->Rate(p.linka, p.cislo, 45);
    EXPECT_EQ(o.Name, p.nazov) << p.linka << " " << p.cislo;
    EXPECT_EQ(o.Operator, p.op) << p.linka << " " << p.cislo;
    EXPECT_DOUBLE_EQ(o.Cost, p.cena) << p.linka << " " << p.cislo;
  }
  // Without billed seconds a configured operator still stands in the result.
  EXPECT_EQ(tr->Rate("T1", "602123456", 0).Name, "");
  EXPECT_EQ(tr->Rate("T1", "602123456", 0).Operator, "O2");
}

// PlanPre gives a trunk's own list's plan, else the default list's plan, also for an unknown
// trunk.
TEST_F(Linky, ThePlanAndTheNormalisationFollowTheTrunk) {
  auto tr = NewTrunkRating(cfg_, def_);
  ASSERT_TRUE(tr) << tr.error().text();
  EXPECT_EQ(tr->PlanPre("T1"), PlanCZ);
  EXPECT_EQ(tr->PlanPre("T3"), PlanSK);
  EXPECT_EQ(tr->PlanPre("neznama"), PlanSK);

  // Through the interface that the import uses.
  const Tarifikacia& t = *tr;
  struct P {
    const char* smer;
    const char* linka;
    const char* src;
    const char* dst;
  };
  // Only the remote side is normalised: the source for "in", the destination for "out"; "internal"
  // and upper-case "IN" change neither.
  for (const P& p :
       {P{"in", "T1", "602123456", "101"}, P{"out", "T1", "101", "602123456"}, P{"in", "T3", "0903123456", "101"},
        P{"out", "T3", "101", "0903123456"}, P{"internal", "T1", "+420602123456", "+420602123456"},
        P{"IN", "T1", "+420602123456", "+420602123456"}}) {
    std::string src = "+420602123456";
    std::string dst = "+420602123456";
    if (std::string(p.linka) == "T3") src = dst = "+421903123456";
    if (std::string(p.smer) == "in") dst = "101";
    if (std::string(p.smer) == "out") src = "101";
    // Works in place on the two strings.
    t.Normalizuj(p.smer, p.linka, src, dst);
    EXPECT_EQ(src, p.src) << p.smer << " " << p.linka;
    EXPECT_EQ(dst, p.dst) << p.smer << " " << p.linka;
  }
  // 61 s at 60/60 is two minutes at 1.2 = 2.4.
  Ocenenie o = t.Rate("T1", "602123456", 61);
  EXPECT_EQ(o.Name, "Mobil CZ");
  EXPECT_DOUBLE_EQ(o.Cost, 2.4);
}

// The Call overloads take the direction, trunk, numbers and billed seconds from the record.
TEST_F(Linky, ACallIsNormalisedAndPriced) {
  auto tr = NewTrunkRating(cfg_, def_);
  ASSERT_TRUE(tr) << tr.error().text();
  Call c;
  c.Direction = "out";
  c.Trunk = "T1";
  c.Src = "+420602000000";
  c.Dst = "+420602123456";
  c.BillSec = 61;
  // An outgoing call: only Dst loses the "+420" prefix under T1's plan; Src stays international.
  tr->Normalizuj(c);
  EXPECT_EQ(c.Dst, "602123456");
  EXPECT_EQ(c.Src, "+420602000000");
  Ocenenie o = tr->Rate(c);
  EXPECT_EQ(o.Name, "Mobil CZ");
  EXPECT_EQ(o.Operator, "O2");
  EXPECT_DOUBLE_EQ(o.Cost, 2.4);

  Call in;
  in.Direction = "in";
  in.Trunk = "T3";
  // "00421" is treated like "+421" under the sk plan of T3.
  in.Src = "00421903123456";
  in.Dst = "101";
  tr->Normalizuj(in);
  EXPECT_EQ(in.Src, "0903123456");
  EXPECT_EQ(in.Dst, "101");
}

// T9's list does not exist, so building the whole trunk rating fails.
TEST_F(Linky, ATrunksPriceListErrorNamesTheTrunkAndKeepsItsCause) {
  std::string zly = dir_ / "chyba.csv";
  cfg_.Trunks["T9"] = TrunkConfig{"", zly, 0, 0};
  auto tr = NewTrunkRating(cfg_, def_);
  ASSERT_FALSE(tr);
  // The trunk name prefixes the list's message.
  EXPECT_EQ(tr.error().text(), "linka T9: cennik " + zly + ": No such file or directory");
  // The original open error is kept as the cause, and Je(ENOENT) finds its errno through the
  // chain.
  ASSERT_NE(tr.error().pricina(), nullptr);
  EXPECT_EQ(tr.error().pricina()->text(), "open " + zly + ": No such file or directory");
  EXPECT_TRUE(tr.error().Je(ENOENT));
}

// Every error of a list names the file once: the list's own errors, and a
// trunk's list behind the trunk's name.
TEST_F(Linky, ErrorsOfAListNameItsFileOnce) {
  // Each case is a list content and the list's own error text without the "cennik" prefix.
  struct Pripad {
    const char* obsah;
    const char* chyba;
  };
  for (const Pripad& p : {
           Pripad{"02;Pevna;;0,1;0;60;1\n\"03;Mobil;;0,2;0;60;1\n",
                  "chyba CSV na riadku 2, stĺpec 1: pole v úvodzovkách nie je uzavreté"},
           Pripad{"02;Pevna;;x;0;60;1\n", "chybny riadok 1"},
       }) {
    std::string c = dir_ / "zly_zoznam.csv";
    test::Zapis(c, p.obsah);
    auto r = LoadPricelist(c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "cennik " + c + ": " + p.chyba);
    // T9 is replaced in each pass, so only the current bad list is configured.
    cfg_.Trunks["T9"] = TrunkConfig{"", c, 0, 0};
    auto tr = NewTrunkRating(cfg_, def_);
    ASSERT_FALSE(tr);
    EXPECT_EQ(tr.error().text(), "linka T9: cennik " + c + ": " + p.chyba);
  }
}

// T1 and T2 are removed because they have their own lists; T3 then has no list at all.
TEST_F(Linky, WithoutADefaultPriceListCallsStayUnpriced) {
  cfg_.Trunks.erase("T1");
  cfg_.Trunks.erase("T2");
  // A null default Rater is allowed: trunks without their own list stay unpriced but keep their
  // operator.
  auto tr = NewTrunkRating(cfg_, nullptr);
  ASSERT_TRUE(tr) << tr.error().text();
  EXPECT_EQ(tr->PlanPre("T3"), PlanSK);
  Ocenenie o = tr->Rate("T3", "0903123456", 60);
  EXPECT_EQ(o.Name, "");
  EXPECT_EQ(o.Operator, "Telekom");
  EXPECT_EQ(o.Cost, 0);

  // An empty default list: the zero plan, which normalises like PlanSK.
  auto prazdny = NewTrunkRating(cfg_, std::make_shared<const Rater>());
  ASSERT_TRUE(prazdny);
  // Yet the empty plan still normalises like PlanSK.
  EXPECT_EQ(prazdny->PlanPre("T3").Kod, "");
  std::string src = "+421903123456", dst = "101";
  prazdny->Normalizuj("in", "T3", src, dst);
  EXPECT_EQ(src, "0903123456");
}

// ---- The shipped samples ----

std::string Vzor(const char* meno) { return test::PriecinokZdrojov() + "/pricelists/" + meno; }

// Every sample loads, gets its plan from its "sk_", "cz_" or "pl_" name or plan line, and has over
// 80 rules.
TEST(Vzory, TheSamplePriceListsLoadWithoutAnError) {
  struct P {
    const char* subor;
    const CislovaciPlan* plan;
  };
  for (const P& p : {P{"sk_vzor.csv", &PlanSK}, P{"cz_vzor.csv", &PlanCZ}, P{"pl_vzor.csv", &PlanPL}}) {
    auto r = LoadPricelist(Vzor(p.subor));
    ASSERT_TRUE(r) << p.subor << ": " << r.error().text();
    EXPECT_EQ(r->Plan(), *p.plan) << p.subor;
    EXPECT_GT(r->Rules().size(), 80u) << p.subor;
    // Every prefix once (a repeated one would never apply), and a last rule
    // with the empty prefix that prices the rest.
    std::set<std::string> predvolby;
    // insert returns false for a prefix already seen, so each duplicate is reported.
    for (const Rule& pr : r->Rules()) EXPECT_TRUE(predvolby.insert(pr.Prefix).second) << p.subor << " " << pr.Prefix;
    EXPECT_EQ(r->Rules().back().Prefix, "") << p.subor;
  }
  // The samples folder is expected to hold no file of this name.
  EXPECT_FALSE(Existuje(Vzor("rizikove.csv")));
}

// Prices typical numbers of each country through the sample lists, so editing a sample's rows can
// break these expectations.
TEST(Vzory, TheSamplePriceListsPriceTypicalNumbers) {
  struct P {
    const char* subor;
    const char* cislo;
    std::int64_t sekundy;
    const char* nazov;
    double cena;
  };
  for (const P& p : {
           P{"sk_vzor.csv", "0903123456", 61, "Mobilná sieť SR", 0.0712},
           P{"sk_vzor.csv", "+421212345678", 120, "Pevná sieť - Bratislava", 0.08},
           P{"sk_vzor.csv", "0415551234", 30, "Pevná sieť SR", 0.04},
           P{"sk_vzor.csv", "0900123456", 90, "Prémiová linka (audiotex)", 2.40},
           P{"sk_vzor.csv", "0800123456", 300, "Bezplatná linka", 0},
           P{"sk_vzor.csv", "112", 300, "Tiesňové volanie", 0},
           P{"sk_vzor.csv", "00420224123456", 60, "Česko", 0.10},
           P{"sk_vzor.csv", "+4915112345678", 90, "Nemecko - mobilná sieť", 0.375},
           P{"sk_vzor.csv", "+12125551234", 61, "USA a Kanada", 0.30},
           P{"sk_vzor.csv", "0088216123456", 60, "Satelitná sieť Thuraya", 6.00},
           P{"sk_vzor.csv", "+2341234567890", 60, "Zahraničie - ostatné krajiny", 1.00},
           P{"cz_vzor.csv", "+420602123456", 61, "Mobilní síť", 0.915},
           P{"cz_vzor.csv", "224123456", 60, "Pevná síť - Praha", 0.50},
           P{"cz_vzor.csv", "00421903123456", 60, "Slovensko - mobilní síť", 3.50},
           P{"cz_vzor.csv", "158", 120, "Policie", 0},
           P{"cz_vzor.csv", "900123456", 61, "Linka se zvláštním tarifem (audiotex)", 60.0},
           P{"pl_vzor.csv", "+48601123456", 61, "Sieć komórkowa", 0.2033},
           P{"pl_vzor.csv", "221234567", 60, "Sieć stacjonarna", 0.12},
           P{"pl_vzor.csv", "0701234567", 60, "Numer o podwyższonej opłacie", 4.00},
           P{"pl_vzor.csv", "997", 60, "Policja", 0},
           P{"pl_vzor.csv", "+421903123456", 60, "Słowacja - sieć komórkowa", 0.80},
       }) {
    // Each case reloads its sample list from disk.
    auto r = LoadPricelist(Vzor(p.subor));
    ASSERT_TRUE(r) << r.error().text();
    Ocenenie o = r->Rate(p.cislo, p.sekundy);
    EXPECT_EQ(o.Name, p.nazov) << p.subor << " " << p.cislo;
    EXPECT_DOUBLE_EQ(o.Cost, p.cena) << p.subor << " " << p.cislo;
  }
}

}  // namespace
}  // namespace brevlin
