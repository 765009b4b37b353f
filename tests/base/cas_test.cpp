#include <gtest/gtest.h>

#include "base/cas.h"

using namespace brevlin;

TEST(Cas, RFC3339ReadsAndWritesWithItsOffset) {
  struct Pripad {
    const char* vstup;
    const char* vystup;  // nullptr: not readable
    std::int64_t unix;
  };
  const Pripad pripady[] = {
      {"2026-03-01T08:15:00Z", "2026-03-01T08:15:00Z", 1772352900},
      {"2026-03-01T09:15:00+01:00", "2026-03-01T09:15:00+01:00", 1772352900},
      {"2026-03-01T03:15:00-05:00", "2026-03-01T03:15:00-05:00", 1772352900},
      {"2026-03-01T08:15:00.123456Z", "2026-03-01T08:15:00Z", 1772352900},
      {"2026-03-01t08:15:00z", "2026-03-01T08:15:00Z", 1772352900},
      {"2024-02-29T23:59:59+05:30", "2024-02-29T23:59:59+05:30", 1709231399},
      {"2026-02-29T00:00:00Z", nullptr, 0},
      {"2026-03-01 08:15:00Z", nullptr, 0},
      {"2026-03-01T08:15:00", nullptr, 0},
      {"2026-03-01T08:15:00+0100", nullptr, 0},
      {"2026-03-01T24:00:00Z", nullptr, 0},
      {"2026-03-01T08:15:00Zjunk", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const auto& p : pripady) {
    auto c = ParsujRFC3339(p.vstup);
    if (p.vystup == nullptr) {
      EXPECT_FALSE(c.has_value()) << p.vstup;
      continue;
    }
    ASSERT_TRUE(c.has_value()) << p.vstup;
    EXPECT_EQ(FormatujRFC3339(*c), p.vystup);
    EXPECT_EQ(c->Unix(), p.unix) << p.vstup;
  }
}

// The text of a time, written digit by digit, at the edges of its widths:
// years of fewer than four digits keep their zeros, offsets of any sign and
// minutes, and a year past 9999 (or before year 0) is written in full.
TEST(Cas, TheRfc3339TextAtTheEdgesOfItsFields) {
  struct Pripad {
    Cas c;
    const char* text;
  } pripady[] = {
      {Cas(), "0001-01-01T00:00:00Z"},
      {Cas::ZUnix(0, 0), "1970-01-01T00:00:00Z"},
      {Cas::ZUnix(-1, 0), "1969-12-31T23:59:59Z"},
      {Cas::ZUnix(-62135510400, 0), "0001-01-02T00:00:00Z"},
      {Cas::ZUnix(-30610224000, 0), "1000-01-01T00:00:00Z"},
      {Cas::ZUnix(253402300799, 0), "9999-12-31T23:59:59Z"},
      {Cas::ZUnix(253402300800, 0), "10000-01-01T00:00:00Z"},
      {Cas::ZUnix(1772352900, 19800), "2026-03-01T13:45:00+05:30"},
      {Cas::ZUnix(1772352900, -34200), "2026-02-28T22:45:00-09:30"},
      {Cas::ZUnix(1772352900, 50400), "2026-03-01T22:15:00+14:00"},
  };
  for (const Pripad& p : pripady) EXPECT_EQ(FormatujRFC3339(p.c), p.text) << p.text;
}

TEST(Cas, DatabaseFormIsUtcWithoutFractionAndZeroIsNull) {
  auto c = ParsujRFC3339("2026-07-01T10:00:00.9+02:00");
  ASSERT_TRUE(c);
  EXPECT_EQ(casDoDB(*c), std::optional<std::string>("2026-07-01T08:00:00Z"));
  EXPECT_EQ(casDoDB(Cas()), std::nullopt);

  EXPECT_TRUE(casZDB(std::nullopt).JeNula());
  EXPECT_TRUE(casZDB(std::string()).JeNula());
  EXPECT_TRUE(casZDB(std::string("nie je cas")).JeNula());
  Cas spat = casZDB(std::string("2026-07-01T08:00:00Z"));
  EXPECT_EQ(spat.Unix(), c->Unix());
  // Read back in local time (the tests run in Europe/Bratislava, summer: +02:00).
  EXPECT_EQ(FormatujRFC3339(spat), "2026-07-01T10:00:00+02:00");
}

TEST(Cas, MonthArithmeticCarriesOverflowIntoTheNextMonth) {
  struct Pripad {
    const char* od;
    int mesiace;
    const char* vysledok;
  };
  const Pripad pripady[] = {
      {"2026-01-31T12:00:00Z", 1, "2026-03-03T12:00:00Z"},
      {"2024-01-31T12:00:00Z", 1, "2024-03-02T12:00:00Z"},
      {"2026-03-31T00:00:00Z", -1, "2026-03-03T00:00:00Z"},
      {"2026-12-15T08:00:00Z", 1, "2027-01-15T08:00:00Z"},
      {"2026-01-15T08:00:00Z", -13, "2024-12-15T08:00:00Z"},
      {"2026-05-10T08:00:00+02:00", -3, "2026-02-10T08:00:00+02:00"},
  };
  for (const auto& p : pripady) {
    auto c = ParsujRFC3339(p.od);
    ASSERT_TRUE(c);
    EXPECT_EQ(FormatujRFC3339(c->PridajMesiace(p.mesiace)), p.vysledok) << p.od << " + " << p.mesiace;
  }
}

TEST(Cas, LocalArithmeticKeepsTheWallClockAcrossDaylightSaving) {
  // 2026-03-29 is the spring change in Bratislava: one day later is still 12:00 local.
  Cas pred = Cas::ZLokalnehoDatumu({2026, 3, 28, 12, 0, 0});
  Cas po = pred.PridajDni(1);
  EXPECT_EQ(FormatujRFC3339(pred), "2026-03-28T12:00:00+01:00");
  EXPECT_EQ(FormatujRFC3339(po), "2026-03-29T12:00:00+02:00");
  EXPECT_EQ(po.Unix() - pred.Unix(), 23 * 3600);
  EXPECT_EQ(FormatujRFC3339(Cas::ZLokalnehoDatumu({2026, 10, 25, 12, 0, 0}).PridajMesiace(1)),
            "2026-11-25T12:00:00+01:00");
}

TEST(Cas, CivilDatesAndLocalForms) {
  for (std::int64_t d : {-719468LL, -1LL, 0LL, 59LL, 11016LL, 20000LL, 2932896LL}) {
    Datum x = DatumZDni(d);
    EXPECT_EQ(DniOdEpochy(x.rok, x.mesiac, x.den), d);
  }
  // Month 13 is January 2027, its day 0 is 31 December, and hour 25 the next day's 01:00.
  Datum n = Normalizuj({2026, 13, 0, 25, 0, 0});
  EXPECT_EQ(n.rok, 2027);
  EXPECT_EQ(n.mesiac, 1);
  EXPECT_EQ(n.den, 1);
  EXPECT_EQ(n.hodina, 1);
  EXPECT_EQ(DniVMesiaci(2024, 2), 29);
  EXPECT_EQ(DniVMesiaci(2100, 2), 28);
  EXPECT_EQ(DniVMesiaci(2000, 2), 29);

  Cas c = Cas::ZLokalnehoDatumu({2026, 3, 5, 7, 8, 9});
  EXPECT_EQ(FormatujLog(c), "2026/03/05 07:08:09");
  EXPECT_EQ(FormatujDatumISO(c), "2026-03-05");
  EXPECT_EQ(FormatujDatumSK(c), "05.03.2026");
  EXPECT_EQ(FormatujDatumBezOddelovacov(c), "20260305");
  EXPECT_TRUE(Cas() < c);
  EXPECT_TRUE(Cas().JeNula());
}

TEST(Cas, WeekdaysCountFromMonday) {
  struct Pripad {
    Datum d;
    int den;
  } pripady[] = {
      {{1970, 1, 1}, 3},  // a Thursday
      {{1969, 12, 29}, 0}, {{2026, 3, 1}, 6}, {{2026, 3, 2}, 0}, {{2000, 2, 29}, 1}, {{1600, 1, 1}, 5},
  };
  for (const auto& p : pripady) EXPECT_EQ(DenVTyzdni(p.d), p.den) << p.d.rok << "-" << p.d.mesiac << "-" << p.d.den;
}

TEST(Cas, ALocalReadingDependsOnTheTextAloneAcrossTheClockChanges) {
  // The tests run in Europe/Bratislava: 2026-03-29 02:00 +01:00 jumps to
  // 03:00 +02:00, 2026-10-25 03:00 +02:00 goes back to 02:00 +01:00.
  struct Pripad {
    Datum d;
    const char* vysledok;
  };
  const Pripad pripady[] = {
      {{2026, 10, 25, 1, 59, 59}, "2026-10-25T01:59:59+02:00"},
      {{2026, 10, 25, 2, 0, 0}, "2026-10-25T02:00:00+02:00"},  // the repeated hour: its first pass
      {{2026, 10, 25, 2, 30, 0}, "2026-10-25T02:30:00+02:00"},
      {{2026, 10, 25, 2, 59, 59}, "2026-10-25T02:59:59+02:00"},
      {{2026, 10, 25, 3, 0, 0}, "2026-10-25T03:00:00+01:00"},
      {{2026, 3, 29, 1, 59, 59}, "2026-03-29T01:59:59+01:00"},
      {{2026, 3, 29, 2, 0, 0}, "2026-03-29T03:00:00+02:00"},  // the skipped hour: later by the gap
      {{2026, 3, 29, 2, 30, 0}, "2026-03-29T03:30:00+02:00"},
      {{2026, 3, 29, 3, 0, 0}, "2026-03-29T03:00:00+02:00"},
      {{2026, 1, 15, 12, 0, 0}, "2026-01-15T12:00:00+01:00"},
      {{2026, 7, 15, 12, 0, 0}, "2026-07-15T12:00:00+02:00"},
  };
  // What was read just before: each side of both changes, and the same text.
  const Datum predtym[] = {
      {2026, 10, 25, 1, 50, 0}, {2026, 10, 25, 3, 10, 0}, {2026, 3, 29, 1, 50, 0},
      {2026, 3, 29, 3, 10, 0},  {2026, 1, 1, 0, 0, 0},    {2026, 8, 1, 0, 0, 0},
  };
  for (const auto& p : pripady) {
    for (const Datum& pred : predtym) {
      (void)Cas::ZLokalnehoDatumu(pred);
      EXPECT_EQ(FormatujRFC3339(Cas::ZLokalnehoDatumu(p.d)), p.vysledok)
          << "after " << FormatujRFC3339(Cas::ZLokalnehoDatumu(pred));
    }
    (void)Cas::ZLokalnehoDatumu(p.d);
    EXPECT_EQ(FormatujRFC3339(Cas::ZLokalnehoDatumu(p.d)), p.vysledok) << "read twice";
  }
  // The repeated hour's first pass, as a moment.
  EXPECT_EQ(Cas::ZLokalnehoDatumu({2026, 10, 25, 2, 30, 0}).Unix(), 1792888200);
}
