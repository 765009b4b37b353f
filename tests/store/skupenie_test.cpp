#include "store/skupenie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "hovory.h"
#include "store/dotazy.h"

namespace brevlin::test {
namespace {

// The receiver of a streamed allocation, keeping what it was handed.
struct Zbierka : OdberRozuctovania {
  std::vector<HovorRozuctovania> hovory;
  void Zacni() override { hovory.clear(); }
  void Pridaj(const HovorRozuctovania& c) override { hovory.push_back(c); }
};

// One table of legs for every road by which legs become calls: linked legs
// whose scores tie or differ in each of their parts, a call whose
// representative lies in another hour than its other legs, deleted and
// private legs beside the others of their call, incoming legs (only those
// group when not every linked leg does) and legs of their own. Costs whose
// sums differ in their last bits with the order of the adding.
class Skupenie : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    if (HasFatalFailure()) return;
    auto n = [](const char* uid, const char* linked, std::optional<std::string> ext, const char* start,
                std::int64_t billsec, double cost, const char* smer = "out", const char* stav = "ANSWERED") {
      return Hovor({.uid = uid,
                    .ext = std::move(ext),
                    .start = start,
                    .billsec = billsec,
                    .cost = cost,
                    .direction = smer,
                    .status = stav,
                    .linked_id = linked});
    };
    Vloz({
        // Tied: the same score on both legs.
        n("t1", "T", "100", "2026-03-02T10:05:00+01:00", 30, 0.1),
        n("t2", "T", "101", "2026-03-02T10:05:00+01:00", 30, 0.2),
        n("t3", "T", "", "2026-03-02T10:06:00+01:00", 90, 0.7),
        // Each part of the score decides once: an extension, the answer, the
        // conversation, the start.
        n("s1", "S", "", "2026-03-02T11:00:00+01:00", 500, 0.3),
        n("s2", "S", "102", "2026-03-02T10:59:00+01:00", 0, 0.1, "out", "NO ANSWER"),
        n("s3", "S", "103", "2026-03-02T10:58:00+01:00", 10, 0.2),
        n("s4", "S", "104", "2026-03-02T10:57:00+01:00", 20, 0.7),
        n("s5", "S", "105", "2026-03-02T10:57:01+01:00", 20, 0.1),
        // Legs in three hours.
        n("h1", "H", "106", "2026-03-02T09:59:59+01:00", 40, 0.1),
        n("h2", "H", "107", "2026-03-02T11:30:00+01:00", 40, 0.2),
        n("h3", "H", "108", "2026-03-02T12:00:00+01:00", 10, 0.3),
        // Incoming: grouped in either grouping, its own billed time kept.
        n("i1", "I", "109", "2026-03-02T10:20:00+01:00", 15, 0.1, "in"),
        n("i2", "I", "110", "2026-03-02T10:20:30+01:00", 25, 0.2, "in"),
        n("i3", "I", "", "2026-03-02T10:19:00+01:00", 0, 0.7, "in", "NO ANSWER"),
        // One leg deleted, one private, in calls with others.
        n("d1", "D", "111", "2026-03-02T10:40:00+01:00", 50, 0.1),
        n("d2", "D", "112", "2026-03-02T10:41:00+01:00", 70, 0.2),
        n("p1", "P", "113", "2026-03-02T10:45:00+01:00", 50, 0.3),
        n("p2", "P", "114", "2026-03-02T10:46:00+01:00", 10, 0.7),
        // Forwarded: incoming and outgoing legs of one call.
        n("f1", "F", "115", "2026-03-02T10:30:00+01:00", 35, 0.1, "in"),
        n("f2", "F", "116", "2026-03-02T10:31:00+01:00", 45, 0.2),
        // Legs of their own.
        n("o1", "", "117", "2026-03-02T10:05:00+01:00", 30, 0.1),
        n("o2", "", "", "2026-03-02T10:10:00+01:00", 60, 0.2),
    });
    // The store's edits take every leg of a call; one leg alone is marked
    // as another program would mark it.
    SQL("UPDATE calls SET deleted_at = '2026-03-03T08:00:00Z', deleted_by = 'admin' WHERE unique_id = 'd2'");
    SQL("UPDATE calls SET private = 1 WHERE unique_id = 'p2'");
    ASSERT_EQ(Hodnota("SELECT COUNT(*) FROM calls WHERE deleted_at IS NOT NULL OR private = 1"), "2");
  }

  static CallFilter Filter(bool prepojene, bool zmazane, const char* sukromne) {
    CallFilter f;
    f.From = Kedy("2026-03-02T00:00:00Z");
    f.To = Kedy("2026-03-03T00:00:00Z");
    f.Zoskupit = true;
    f.ZoskupitPrepojene = prepojene;
    f.Zmazane = zmazane;
    f.Sukromne = sukromne;
    return f;
  }

  // The list as the one grouping statement gives it.
  std::vector<Call> Prikazom(const CallFilter& f) {
    return store->Pouzi([&](Spojenie& db) {
      std::vector<Call> v;
      const Podmienka pod = podmienka(f);
      auto p = db.Priprav(dotazy::SqlStranySkupin(f, pod));
      EXPECT_TRUE(p.has_value());
      if (!p) return v;
      auto hodnoty = pod.argumenty;
      hodnoty.push_back(std::int64_t{1000});
      hodnoty.push_back(std::int64_t{0});
      EXPECT_TRUE(p->NaviazVsetky(hodnoty).has_value());
      for (;;) {
        auto k = p->Krok();
        EXPECT_TRUE(k.has_value());
        if (!k || !*k) return v;
        v.push_back(dotazy::CitajHovor(*p));
      }
    });
  }

  // What the allocation takes of a call, in a comparable form.
  using Rozuctovany =
      std::tuple<std::int64_t, std::string, std::string, std::string, std::int64_t, double, std::int64_t, bool>;
  static Rozuctovany ZRozuctovania(const HovorRozuctovania& c) {
    return {c.Start.Unix(), c.Ext, c.Direction, c.Status, c.BillSec, c.Cost, c.Zaznamov, c.Sukromny};
  }
  static Rozuctovany ZHovoru(const Call& c) {
    return {c.Start.Unix(), c.Ext, c.Direction, c.Status, c.BillSec, c.Cost, c.Zaznamov, c.Sukromny};
  }

  // The page walk, the export, the allocation's read into a list and its
  // read handed over give for `f` what the one grouping statement gives:
  // `prikaz`, its list.
  void AkoPrikaz(const CallFilter& f, const std::vector<Call>& prikaz) {
    // The page, walked newest first (a short page near the top).
    CallFilter strana = f;
    strana.Limit = 100;
    const StranaHovorov s = store->QueryCalls(strana);
    ASSERT_FALSE(s.chyba) << s.chyba->text();
    ASSERT_EQ(s.hodnota.hovory.size(), prikaz.size());
    EXPECT_EQ(s.hodnota.spolu, static_cast<std::int64_t>(prikaz.size()));
    for (std::size_t i = 0; i < prikaz.size(); ++i) {
      const Call &a = s.hodnota.hovory[i], &b = prikaz[i];
      EXPECT_EQ(a.ID, b.ID) << b.UniqueID;
      EXPECT_EQ(a.Zaznamov, b.Zaznamov) << b.UniqueID;
      EXPECT_EQ(a.Duration, b.Duration) << b.UniqueID;
      EXPECT_EQ(a.BillSec, b.BillSec) << b.UniqueID;
      EXPECT_EQ(a.Cost, b.Cost) << b.UniqueID;
    }

    // The export's selection.
    auto vypis = store->OtvorVypis(f);
    ASSERT_TRUE(vypis.has_value()) << vypis.error().text();
    std::vector<Call> vyvezene, kus;
    for (;;) {
      ASSERT_TRUE((*vypis)->Dalsie(3, kus).has_value());
      if (kus.empty()) break;
      vyvezene.insert(vyvezene.end(), kus.begin(), kus.end());
    }
    ASSERT_EQ(vyvezene.size(), prikaz.size());
    for (std::size_t i = 0; i < prikaz.size(); ++i) {
      const Call &a = vyvezene[i], &b = prikaz[i];
      EXPECT_EQ(a.ID, b.ID) << b.UniqueID;
      EXPECT_EQ(a.Zaznamov, b.Zaznamov) << b.UniqueID;
      EXPECT_EQ(a.BillSec, b.BillSec) << b.UniqueID;
      EXPECT_EQ(a.Cost, b.Cost) << b.UniqueID;
    }

    // The allocation's read into a list and its read handed over, both
    // in the allocation's order: the same calls as the statement's.
    const StranaRozuctovania r = store->HovoryNaRozuctovanie(f);
    ASSERT_FALSE(r.chyba) << r.chyba->text();
    std::vector<Rozuctovany> cakane, precitane, odovzdane;
    for (const Call& c : prikaz) cakane.push_back(ZHovoru(c));
    for (const HovorRozuctovania& c : r.hodnota.hovory) precitane.push_back(ZRozuctovania(c));
    Zbierka zbierka;
    const CastRozuctovania cast{f.From, f.To, true, f.ZoskupitPrepojene, &zbierka};
    ASSERT_TRUE(store->Rozuctuj(f, std::span(&cast, 1)).has_value());
    for (const HovorRozuctovania& c : zbierka.hovory) odovzdane.push_back(ZRozuctovania(c));
    EXPECT_EQ(odovzdane, precitane);
    std::sort(cakane.begin(), cakane.end());
    std::sort(precitane.begin(), precitane.end());
    EXPECT_EQ(precitane, cakane);
  }
};

TEST_F(Skupenie, TheScoreInSqlAndInCxxIsTheSameNumberForEveryLeg) {
  const int nohy = store->Pouzi([](Spojenie& db) {
    auto p = db.Priprav("SELECT ext, status, billsec, start_time, " + SqlSkore() + " FROM calls");
    EXPECT_TRUE(p.has_value());
    int n = 0;
    for (; p;) {
      auto k = p->Krok();
      EXPECT_TRUE(k.has_value());
      if (!k || !*k) break;
      RiadokNohy r;
      r.typExt = p->Typ(0);
      r.typStavu = p->Typ(1);
      r.typHovoru = p->Typ(2);
      r.ext = p->Pohlad(0);
      r.stav = p->Pohlad(1);
      r.billsec = p->Cislo(2);
      const ZaciatokNohy z{Cas(), dotazy::SekundyVlastnehoTvaru(p->Pohlad(3))};
      const std::optional<std::int64_t> s = SkoreNohy(r, z);
      EXPECT_TRUE(s.has_value()) << p->Text(3);
      if (s) {
        EXPECT_EQ(*s, p->Cislo(4)) << p->Text(3);
      }
      ++n;
    }
    return n;
  });
  EXPECT_EQ(nohy, 22);
  // The statement of one leg asks the same expression.
  EXPECT_EQ(SqlSkoreNohy(), "SELECT " + SqlSkore() + " FROM calls WHERE id = ?");
  EXPECT_EQ(dotazy::Skore(), SqlSkore());
}

TEST_F(Skupenie, TheKeptLegIsTheFirstOfTheHighestScoreInEitherOrder) {
  struct Pripad {
    bool maKeptu, maNova;
    int porovnanie;
    bool vpred, odKonca;
  };
  const Pripad pripady[] = {
      {false, false, 0, true, false},  // none yet: a leg without a score takes it forward, not backward
      {false, true, 0, true, true},    // the first score read
      {true, false, 0, false, false},  // a leg without a score never displaces one with it
      {true, true, -1, false, false},  // a lower score
      {true, true, 0, false, true},    // a tie: the first in the statement's order
      {true, true, 1, true, true},     // a higher score
  };
  for (const Pripad& p : pripady) {
    EXPECT_EQ(NahradiZastupcu(p.maKeptu, p.maNova, p.porovnanie), p.vpred) << p.maKeptu << p.maNova << p.porovnanie;
    EXPECT_EQ(NahradiZastupcu(p.maKeptu, p.maNova, p.porovnanie, true), p.odKonca)
        << p.maKeptu << p.maNova << p.porovnanie;
  }
  EXPECT_TRUE(NahradiZastupcu(std::nullopt, std::nullopt));
  EXPECT_FALSE(NahradiZastupcu(std::optional<std::int64_t>(5), std::optional<std::int64_t>(5)));
  EXPECT_TRUE(NahradiZastupcu(std::optional<std::int64_t>(5), std::optional<std::int64_t>(6)));
}

TEST_F(Skupenie, ThePageWalkTheExportAndTheAllocationPickWhatTheStatementPicks) {
  for (bool prepojene : {true, false}) {
    for (bool zmazane : {false, true}) {
      for (const char* sukromne : {"", "1", "0"}) {
        SCOPED_TRACE(std::string(prepojene ? "every linked leg" : "incoming legs") + (zmazane ? ", deleted" : "") +
                     ", private " + sukromne);
        const CallFilter f = Filter(prepojene, zmazane, sukromne);
        const std::vector<Call> prikaz = Prikazom(f);
        if (!zmazane && std::string(sukromne) != "1") {
          ASSERT_GE(prikaz.size(), 4u);
        }
        AkoPrikaz(f, prikaz);
      }
    }
  }
}

// Legs whose billed time is so long that SQLite's sum of the score leaves
// 64 bits and goes on in reals: every road asks SQLite for those scores and
// compares them as it does. Two of them tie as reals though their starts
// differ (the statement keeps the first), and beat a leg whose score is a
// whole number.
TEST_F(Skupenie, ScoresBeyondSixtyFourBitsArePickedAsTheStatementPicksThem) {
  auto n = [](const char* uid, const char* ext, const char* start, std::int64_t billsec, double cost) {
    return Hovor({.uid = uid, .ext = ext, .start = start, .billsec = billsec, .cost = cost, .linked_id = "R"});
  };
  Vloz({
      n("r0", "100", "2026-03-04T09:59:00+01:00", 10, 0.3),
      n("r1", "101", "2026-03-04T10:00:00+01:00", 1'000'000'000, 0.1),
      n("r2", "102", "2026-03-04T10:01:00+01:00", 1'000'000'001, 0.2),
      n("r3", "103", "2026-03-04T10:02:00+01:00", 1'000'000'001, 0.7),
  });
  EXPECT_EQ(Hodnota("SELECT group_concat(typeof(" + SqlSkore() +
                    ")) FROM (SELECT * FROM calls WHERE linked_id = "
                    "'R' ORDER BY start_time)"),
            "integer,real,real,real");
  EXPECT_EQ(Hodnota("SELECT " + SqlSkore() + " = (SELECT " + SqlSkore() +
                    " FROM calls WHERE unique_id = 'r3') FROM calls WHERE unique_id = 'r2'"),
            "1");
  for (bool prepojene : {true, false}) {
    SCOPED_TRACE(prepojene ? "every linked leg" : "incoming legs");
    CallFilter f = Filter(prepojene, false, "");
    f.From = Kedy("2026-03-04T00:00:00Z");
    f.To = Kedy("2026-03-05T00:00:00Z");
    const std::vector<Call> prikaz = Prikazom(f);
    if (prepojene) {
      ASSERT_EQ(prikaz.size(), 1u);
      EXPECT_EQ(prikaz[0].UniqueID, "r2");
      EXPECT_EQ(prikaz[0].Zaznamov, 4);
    } else {
      ASSERT_EQ(prikaz.size(), 4u);
    }
    AkoPrikaz(f, prikaz);
  }
}

// The fold itself, on scores of every kind: the legs of a call read in the
// statement's order and read from its end keep the same leg and add up to
// the same sums, the costs to the same bits.
TEST(SkladanieHovoru, ReadForwardOrFromTheEndTheSameLegStandsAndTheSumsAgree) {
  using S = SkoreZastupcu;
  constexpr double k2na53 = 9007199254740992.0;
  struct Pripad {
    const char* co;
    std::vector<S> skore;
    std::size_t zastupca;
  };
  const Pripad pripady[] = {
      {"a tie keeps the first", {S::Cele(5), S::Cele(7), S::Cele(7), S::Cele(3)}, 1},
      {"no score: each in turn, then the first scored", {S(), S(), S::Cele(2), S(), S::Cele(2)}, 2},
      {"no score at all: the last read", {S(), S(), S()}, 2},
      {"a real above every whole number, tied", {S::Cele(INT64_MAX), S::Realne(1e19), S::Realne(1e19)}, 1},
      {"a whole number above the real it rounds to",
       {S::Realne(k2na53), S::Cele(9007199254740993), S::Realne(k2na53)},
       1},
      {"a real below a whole number", {S::Cele(-5), S::Realne(-5.5)}, 0},
  };
  const double ceny[] = {0.1, 0.2, 0.3, 0.7, 1.1};
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.co);
    const std::size_t n = p.skore.size();
    auto noha = [&](std::size_t i) {
      return HodnotyNohy{static_cast<std::int64_t>(10 + i), static_cast<std::int64_t>(i), ceny[i]};
    };
    SkladanieHovoru<SuctyHovoru> vpred;
    std::size_t zastupcaVpred = n;
    for (std::size_t i = 0; i < n; ++i) {
      if (vpred.Pridaj(noha(i), p.skore[i])) zastupcaVpred = i;
    }
    SkladanieHovoru<SuctyOdKonca> odKonca;
    std::size_t zastupcaOdKonca = n;
    for (std::size_t i = n; i-- > 0;) {
      if (odKonca.Pridaj(noha(i), p.skore[i], true)) zastupcaOdKonca = i;
    }
    EXPECT_EQ(zastupcaVpred, p.zastupca);
    EXPECT_EQ(zastupcaOdKonca, p.zastupca);
    // SUM in the order read.
    double cena = 0;
    std::int64_t trvanie = 0;
    for (std::size_t i = 0; i < n; ++i) {
      cena += ceny[i];
      trvanie += noha(i).trvanie;
    }
    const SuctyHovoru s = odKonca.sucty.Uzavri(true);
    EXPECT_EQ(vpred.sucty.pocet, static_cast<std::int64_t>(n));
    EXPECT_EQ(s.pocet, static_cast<std::int64_t>(n));
    EXPECT_EQ(vpred.sucty.trvanie, trvanie);
    EXPECT_EQ(s.trvanie, trvanie);
    EXPECT_EQ(vpred.sucty.cena, cena);
    EXPECT_EQ(s.cena, cena);
  }
  // The costs of the fixture differ in their last bits with the order.
  EXPECT_NE((0.1 + 0.2) + 0.3, (0.3 + 0.2) + 0.1);
}

}  // namespace
}  // namespace brevlin::test
