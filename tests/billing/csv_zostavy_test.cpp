#include <cstdlib>

#include <gtest/gtest.h>

#include "billing/csv_zostavy.h"
#include "billing/predaj.h"
#include "cesty_testov.h"
#include "fakturacia_pomocky.h"
#include "pomocky.h"

using namespace brevlin;
using brevlin::test::Adresar;
using brevlin::test::Hovor;
using brevlin::test::Precitaj;
using brevlin::test::Zapis;

namespace {

const std::string kBOM = "\xEF\xBB\xBF";

// Compares with a file under golden/; with BREVLIN_PREPIS_GOLDEN=1 in the
// environment the file is written instead (then read it through before
// committing it).
void AkoGolden(const std::string& obsah, const std::string& meno) {
  const std::string cesta = test::PriecinokTestov() + "/billing/golden/" + meno;
  if (const char* p = std::getenv("BREVLIN_PREPIS_GOLDEN"); p != nullptr && std::string(p) == "1") {
    Zapis(cesta, obsah);
    return;
  }
  EXPECT_EQ(obsah, Precitaj(cesta)) << meno;
}

std::vector<ExtNameRow> Klapky() {
  return {
      {.Ext = "101", .Name = "Novák", .Skupina = "Sklad", .Limit = 50},
      {.Ext = "102", .Name = "Hrubá", .Skupina = "=Vedenie"},
      {.Ext = "103", .Name = "", .Skupina = "Sklad"},
  };
}

// Calls with every kind of field that needs care: a semicolon, a leading
// blank, a TAB, a plus and an equals sign from outside, a status without a
// translation, summer and winter time, an hour over 24 minutes.
std::vector<Call> Hovory() {
  Call a = Hovor({.ext = "101",
                  .start = "2026-03-02T08:15:00+01:00",
                  .billsec = 125,
                  .cost = 0.25,
                  .trunk = "Orange",
                  .dst = "0903123456"});
  a.DstName = "Mobil; SK";
  a.Operator = "Orange";
  Call b = Hovor({.ext = "101",
                  .start = "2026-03-30T14:05:09+02:00",
                  .billsec = 3725,
                  .cost = 12.3456,
                  .trunk = "-linka",
                  .sukromny = true,
                  .dst = "+44123"});
  b.DstName = " Medzinárodné \"A\"";
  b.Operator = "\tOp";
  Call c = Hovor({.ext = "102",
                  .start = "2026-03-10T09:00:00+01:00",
                  .billsec = 0,
                  .direction = "in",
                  .status = "NO ANSWER",
                  .dst = "102"});
  c.Src = "0212345678";
  Call d = Hovor({.ext = "103",
                  .start = "2026-03-11T10:00:00+01:00",
                  .billsec = 10,
                  .direction = "internal",
                  .status = "CONGESTION",
                  .dst = "101"});
  Call e = Hovor({.ext = "", .start = "2026-03-12T11:00:00+01:00", .billsec = 30, .cost = 0.5, .dst = "=1+1"});
  e.Src = "@pbx";
  // Newest first, as the store gives them.
  return {b, e, d, c, a};
}

Config Nastavenie(bool predaj) {
  Config c;
  c.RoundDecimals = 2;
  c.Predaj.Zapnute = predaj;
  c.Predaj.Predvolene = {.Sposob = "prirazka", .Percent = 10};
  return c;
}

}  // namespace

TEST(CSVZostavy, GoldenFilesInSlovakWithResale) {
  Adresar names(Klapky());
  Config cfg = Nastavenie(true);
  std::vector<Call> hovory = Hovory();
  Rozuctovanie r = ZostavRozuctovanie(hovory, cfg, *names);
  Prekladac sk = NovyPrekladac("sk");
  AkoGolden(csvKlapky(r, sk, "EUR"), "klapky_sk.csv");
  AkoGolden(csvSkupiny(r, sk, "EUR"), "skupiny_sk.csv");
  AkoGolden(csvSukromne(r, sk, "EUR"), "sukromne_sk.csv");
  DoplnPredaj(hovory, cfg, *names);
  // The masking drops extension 103 as if it were hidden.
  ZobrazenieHovorov skryte = [](const std::vector<Call>& v) {
    std::vector<Call> o;
    for (const Call& c : v) {
      if (c.Ext != "103") o.push_back(c);
    }
    return o;
  };
  AkoGolden(csvHovory(hovory, *names, skryte, sk, "EUR", true), "hovory_sk.csv");
}

TEST(CSVZostavy, GoldenFilesInEnglishWithoutResale) {
  Adresar names(Klapky());
  Config cfg = Nastavenie(false);
  Rozuctovanie r = ZostavRozuctovanie(Hovory(), cfg, *names);
  Prekladac en = NovyPrekladac("en");
  AkoGolden(csvKlapky(r, en, "CZK"), "klapky_en.csv");
  AkoGolden(csvSkupiny(r, en, "CZK"), "skupiny_en.csv");
  AkoGolden(csvSukromne(r, en, "CZK"), "sukromne_en.csv");
  AkoGolden(csvHovory(Hovory(), *names, {}, en, "CZK", false), "hovory_en.csv");
}

TEST(CSVZostavy, EmptyAllocationGivesMarkAndHeaderOnly) {
  Adresar names({});
  Rozuctovanie r = ZostavRozuctovanie(std::vector<Call>{}, Nastavenie(false), *names);
  Prekladac en = NovyPrekladac("en");
  EXPECT_EQ(csvSkupiny(r, en, "EUR"), kBOM + "Department;Extensions;Calls;Billed time;Cost (EUR);Of which private\n");
  EXPECT_EQ(csvSukromne(r, en, "EUR"), kBOM + "Extension;Name;Department;Private calls;Cost (EUR)\n");
  const std::string klapky = csvKlapky(r, en, "EUR");
  EXPECT_EQ(klapky.substr(0, 3), kBOM);
  EXPECT_EQ(std::count(klapky.begin(), klapky.end(), '\n'), 1);
  EXPECT_EQ(csvHovory({}, *names, {}, en, "EUR", true),
            kBOM +
                "Date and time;Extension;Name;Caller;Number;Direction;Trunk;Destination;Operator;Duration (s);"
                "Billed (s);Status;Cost before free minutes, without VAT (EUR);Department;Private;"
                "Billed price without VAT (EUR)\n");
}

TEST(CSVZostavy, QuotingOfFields) {
  struct Pripad {
    std::string pole;
    std::string zapis;
  };
  const Pripad pripady[] = {
      {"", ""},
      {"obyčajný text", "obyčajný text"},
      {"a;b", "\"a;b\""},
      {"povedal \"nie\"", "\"povedal \"\"nie\"\"\""},
      {"dva\nriadky", "\"dva\nriadky\""},
      {"cr\rx", "\"cr\rx\""},
      {" medzera", "\" medzera\""},
      {"\tTAB", "\"\tTAB\""},
      {"\xC2\xA0nezlomiteľná", "\"\xC2\xA0nezlomiteľná\""},
      {"medzera na konci ", "medzera na konci "},
  };
  for (const auto& p : pripady) {
    ZapisovacCSV w = novyCSV();
    w.Zaznam({p.pole, "x"});
    EXPECT_EQ(w.Obsah(), kBOM + p.zapis + ";x\n") << p.pole;
  }
}

TEST(CSVZostavy, FormulaDefusingAndBilledTime) {
  struct Vzorec {
    std::string vstup, vystup;
  };
  const Vzorec vzorce[] = {
      {"", ""},       {"=SUM(A1)", "'=SUM(A1)"}, {"+421903", "'+421903"}, {"-5", "'-5"},
      {"@x", "'@x"},  {"\tx", "'\tx"},           {"a=b", "a=b"},          {" =x", " =x"},
      {"'uz", "'uz"},
  };
  for (const auto& v : vzorce) EXPECT_EQ(bezVzorca(v.vstup), v.vystup) << v.vstup;
  // The apostrophe in front means a TAB no longer starts the field, so it
  // is not quoted for it.
  ZapisovacCSV w = novyCSV();
  w.Zaznam({bezVzorca("\tOp")});
  EXPECT_EQ(w.Obsah(), kBOM + "'\tOp\n");

  struct Cas {
    std::int64_t s;
    const char* text;
  };
  const Cas casy[] = {{0, "0:00:00"}, {59, "0:00:59"}, {3725, "1:02:05"}, {90000, "25:00:00"}, {360000, "100:00:00"}};
  for (const auto& c : casy) EXPECT_EQ(minuty(c.s), c.text) << c.s;
}
