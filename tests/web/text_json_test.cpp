// JSON written as text must be byte for byte what writeJSON writes for the
// same value built with nlohmann: the page of calls and the status block
// are written this way, and a browser, a script or a cache that compared
// the answers would see any difference. Strings of every kind (escapes,
// the HTML characters, UTF-8 good and broken), numbers at their edges,
// nesting, and whole calls.
#include "web/text_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pomocky.h"
#include "web/hovory.h"

namespace brevlin {
namespace {

using ojson = nlohmann::ordered_json;

// The answer's body as writeJSON gives it.
std::string AkoWriteJSON(const ojson& v) {
  Odpoved w;
  writeJSON(w, v);
  return w.Telo;
}

std::string AkoText(TextJSON&& j) {
  Odpoved w;
  writeJSON(w, std::move(j));
  EXPECT_EQ(w.Status, 200);
  EXPECT_EQ(w.Hlavicka("Content-Type"), "application/json; charset=utf-8");
  return w.Telo;
}

TEST(TextJSON, StringsAreWrittenAsNlohmannWritesThem) {
  const std::string texty[] = {
      "",
      "Anna",
      "a\"b\\c/d",
      "<script>&amp;</script>",
      std::string("\x00\x01\x07\x08\x09\x0a\x0b\x0c\x0d\x1b\x1f\x20\x7f", 13),
      "Čierna Ďaleká – Žilina, Ő, Ł, ß",
      "\xe2\x82\xac \xf0\x9f\x93\x9e \xef\xbf\xbd \xf4\x8f\xbf\xbf",  // euro, telephone, U+FFFD, U+10FFFF
      // Broken UTF-8: overlong, surrogate, past U+10FFFF, cut short, stray bytes.
      "a\xc0\x80z",
      "a\xed\xa0\x80z",
      "a\xf4\x90\x80\x80z",
      "a\xf5\x80\x80\x80z",
      "a\xe0\x9f\xbfz",
      "a\xf0\x8f\xbf\xbfz",
      "end\xc3",
      "end\xe2\x82",
      "\x80lead",
      "a\xff"
      "b<\xfe>",
      "\xc3\xa9\xc3",
  };
  for (const std::string& s : texty) {
    TextJSON j;
    j.Text(s);
    EXPECT_EQ(AkoText(std::move(j)), AkoWriteJSON(ojson(s)))
        << ojson(s).dump(-1, ' ', true, ojson::error_handler_t::replace);
  }
}

TEST(TextJSON, NumbersAreWrittenAsNlohmannWritesThem) {
  const double desatinne[] = {0.0,
                              -0.0,
                              0.1,
                              1.0,
                              -2.5,
                              0.30000000000000004,
                              123456.789,
                              1e-7,
                              1e21,
                              1e22,
                              12.3456,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::denorm_min(),
                              std::nan(""),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
  for (double d : desatinne) {
    TextJSON j;
    j.Desatinne(d);
    EXPECT_EQ(AkoText(std::move(j)), AkoWriteJSON(ojson(d))) << d;
  }
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{42}, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()}) {
    TextJSON j;
    j.Cele(n);
    EXPECT_EQ(AkoText(std::move(j)), AkoWriteJSON(ojson(n))) << n;
  }
}

TEST(TextJSON, NestedObjectsArraysAndKeptPartsGiveTheSameText) {
  ojson v;
  v["a"] = ojson::array({1, ojson::object({{"b", ojson::array()}}), ojson::array(), nullptr});
  v["<k&>"] = ojson::object();
  v["c"] = ojson::array({true, false, "x"});
  v["d"] = ojson::object({{"e", 1.5}, {"f", ojson::object({{"g", "h"}})}});
  v["kept"] = ojson::array({"O2", "T-Com"});
  v["last"] = "z";

  TextJSON kept;
  kept.Pole();
  kept.Text("O2");
  kept.Text("T-Com");
  kept.KoniecPola();

  TextJSON j;
  j.Objekt();
  j.Kluc("a");
  j.Pole();
  j.Cele(1);
  j.Objekt();
  j.Kluc("b");
  j.Pole();
  j.KoniecPola();
  j.KoniecObjektu();
  j.Pole();
  j.KoniecPola();
  j.Null();
  j.KoniecPola();
  j.Kluc("<k&>");
  j.Objekt();
  j.KoniecObjektu();
  j.Kluc("c");
  j.Pole();
  j.Logicka(true);
  j.Logicka(false);
  j.Text("x");
  j.KoniecPola();
  j.Kluc("d");
  j.Hodnota(v["d"]);
  j.Kluc("kept");
  j.Hotove(kept.Vysledok());
  j.Kluc("last");
  j.Text("z");
  j.KoniecObjektu();
  EXPECT_EQ(AkoText(std::move(j)), AkoWriteJSON(v));
}

TEST(TextJSON, ACallIsWrittenAsItsObject) {
  Call plny;
  plny.ID = 7;
  plny.UniqueID = "freepbx-1712.5";
  plny.Ext = "100";
  plny.Src = "100";
  plny.Dst = "0903 123 <456>";
  plny.Direction = "out";
  plny.Start = test::Kedy("2026-03-02T09:00:00+01:00");
  plny.Duration = 65;
  plny.BillSec = 60;
  plny.Status = "ANSWERED";
  plny.Cost = 0.1 + 0.2;
  plny.DstName = "Mobil \"O2\"";
  plny.Operator = "O2";
  plny.Trunk = "Trunk\t1";
  plny.ExtName = "Ján Ďurica";
  plny.LinkedID = "L&1";
  plny.Zaznamov = 3;
  plny.Zmazany = "2026-03-20T10:00:00Z";
  plny.ZmazalKto = "admin";
  plny.Sukromny = true;
  plny.Predaj = 0.3795;
  plny.Skupina = "Sklad";
  Call prazdny;  // every optional key left out, the zero time
  Call zly = plny;
  zly.DstName = "bad \xc3\x28 name";
  zly.Predaj = -0.0;
  for (const Call& c : {plny, prazdny, zly}) {
    TextJSON j;
    ZapisHovor(j, c);
    EXPECT_EQ(AkoText(std::move(j)), AkoWriteJSON(ojson(c)));
  }
}

}  // namespace
}  // namespace brevlin
