// The grouped call list's walk over busy hours: every page is the slice of
// the one statement's whole list.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>

#include "hovory.h"
#include "store/dotazy.h"

namespace brevlin::test {
namespace {

// Busy hours as a PBX gives them: hundreds of linked calls an hour, calls
// that start in the same second, legs of one call in one second with equal
// scores, calls whose legs run into the next hour or come back two hours on
// (some of those legs stored by a later batch), legs without a linked ID,
// and later deleted and private legs. For each filter every page, near the
// top of the range and deep in it, whole or ending inside an hour, is the
// same slice of the list the one statement reads: the same rows in the
// same order, the same representatives and the same sums to the last bit.
class RusneHodiny : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    std::uint64_t x = 20260302;
    auto nahoda = [&x](int n) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<int>((x >> 33) % static_cast<std::uint64_t>(n));
    };
    const Cas zaciatok = Kedy("2026-03-02T08:00:00Z");
    std::vector<Call> prve, neskor;
    int uid = 0;
    for (int h = 0; h < 3000; ++h) {
      // Five hours on a grid of two seconds: many calls share their start.
      Cas start = zaciatok.PridajSekundy(nahoda(9000) * 2);
      if (h % 40 == 0) start = zaciatok.PridajSekundy(3600 * (1 + nahoda(4)) - 1 - nahoda(2));
      const int nohy = 1 + nahoda(4);
      const std::string linked = nahoda(10) == 0 ? "" : "L" + std::to_string(h % 7) + "-" + std::to_string(h);
      for (int j = 0; j <= nohy; ++j) {
        // The last "leg" is a forwarded one two hours on, for some calls.
        const bool presmerovany = j == nohy;
        if (presmerovany && (h % 23 != 0 || linked.empty())) break;
        Call c =
            Hovor({.uid = "h" + std::to_string(uid++), .ext = nahoda(8) == 0 ? "" : std::to_string(101 + nahoda(6))});
        c.Start = presmerovany ? start.PridajSekundy(7200 + nahoda(60)) : start.PridajSekundy(nahoda(3) == 0 ? 0 : j);
        const int smer = nahoda(6);
        c.Direction = smer < 4 ? "in" : (smer == 4 ? "out" : "internal");
        c.Trunk = nahoda(2) == 0 ? "T1" : "T2";
        c.Status = nahoda(3) == 0 ? "ANSWERED" : "NO ANSWER";
        c.BillSec = c.Status == "ANSWERED" ? 10 * nahoda(3) : 0;
        c.Duration = c.BillSec + nahoda(5);
        c.Cost = nahoda(5) * 0.1;
        c.LinkedID = linked;
        (presmerovany || (h % 37 == 0 && j == nohy - 1) ? neskor : prve).push_back(c);
      }
    }
    ASSERT_FALSE(store->InsertCalls(prve).chyba);
    ASSERT_FALSE(store->InsertCalls(neskor).chyba);
  }

  // The whole list of the filter as the one statement reads it.
  std::vector<std::string> Naraz(const CallFilter& f) {
    Podmienka pod = podmienka(f);
    pod.argumenty.push_back(std::int64_t{1000000});
    pod.argumenty.push_back(std::int64_t{0});
    std::vector<std::string> v;
    store->Pouzi([&](Spojenie& db) {
      auto p = db.Priprav(dotazy::SqlStranySkupin(f, pod));
      ASSERT_TRUE(p && p->NaviazVsetky(pod.argumenty));
      while (p->Krok().value_or(false)) v.push_back(Riadok(dotazy::CitajHovor(*p)));
    });
    return v;
  }

  static std::string Riadok(const Call& c) {
    return fmt::format("{} {} {} {} {} {}", c.ID, CasDB(c.Start), c.Zaznamov, c.Duration, c.BillSec, c.Cost);
  }

  // Pages of a hundred and of seven spread over the whole list, the last
  // ones past its end, against the slices of it.
  void PorovnajStrany(CallFilter f, const std::vector<std::string>& cely) {
    const auto n = static_cast<std::int64_t>(cely.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> strany;
    for (std::int64_t o = 0; o < n + 300; o += 300) strany.emplace_back(100, o);
    for (std::int64_t o = 3; o < n; o += 577) strany.emplace_back(7, o);
    strany.emplace_back(100, n - 1);
    for (auto [limit, offset] : strany) {
      SCOPED_TRACE(fmt::format("{} od {}", limit, offset));
      f.Limit = limit;
      f.Offset = offset;
      auto s = store->QueryCalls(f);
      ASSERT_FALSE(s.chyba) << s.chyba->text();
      EXPECT_EQ(s.hodnota.spolu, n);
      std::vector<std::string> strana;
      for (const Call& c : s.hodnota.hovory) strana.push_back(Riadok(c));
      const auto koniec = std::min(n, offset + limit);
      const std::vector<std::string> ocakavana(cely.begin() + std::min(offset, n), cely.begin() + koniec);
      ASSERT_EQ(strana, ocakavana);
    }
  }

  struct Zoznam {
    const char* popis;
    bool prepojene = true;
    std::string ext, smer, trunk, sukromne, od, po;
    std::vector<std::string> klapky, bezKlapiek;
    bool zmazane = false;
  };
  void PorovnajZoznamy(std::span<const Zoznam> zoznamy) {
    for (const Zoznam& z : zoznamy) {
      SCOPED_TRACE(z.popis);
      CallFilter f = FilterMarca();
      if (!z.od.empty()) f.From = Kedy(z.od);
      if (!z.po.empty()) f.To = Kedy(z.po);
      f.Zoskupit = true;
      f.ZoskupitPrepojene = z.prepojene;
      f.Ext = z.ext;
      f.Direction = z.smer;
      f.Trunk = z.trunk;
      f.Sukromne = z.sukromne;
      f.Klapky = z.klapky;
      f.BezKlapiek = z.bezKlapiek;
      f.Zmazane = z.zmazane;
      const std::vector<std::string> cely = Naraz(f);
      ASSERT_GT(cely.size(), 300u);
      PorovnajStrany(f, cely);
    }
  }
};

TEST_F(RusneHodiny, EveryPageOfEveryFilterIsASliceOfTheOneStatement) {
  // The fixture has what the walk must get right.
  EXPECT_NE(Hodnota("SELECT COUNT(DISTINCT linked_id) FROM calls_zmiesane WHERE rozdiely & 1"), "0");
  EXPECT_NE(Hodnota("SELECT COUNT(*) FROM (SELECT 1 FROM calls WHERE linked_id <> '' GROUP BY linked_id, start_time, "
                    "ext <> '', status, billsec HAVING COUNT(*) > 1)"),
            "0");
  EXPECT_NE(Hodnota("SELECT COUNT(*) FROM (SELECT start_time FROM calls GROUP BY start_time HAVING "
                    "COUNT(DISTINCT COALESCE(NULLIF(linked_id, ''), id)) > 1)"),
            "0");
  const Zoznam zoznamy[] = {
      {.popis = "linked legs grouped"},
      {.popis = "incoming legs grouped", .prepojene = false},
      {.popis = "a hidden extension", .bezKlapiek = {"102"}},
      {.popis = "one extension", .ext = "103"},
      {.popis = "incoming only", .smer = "in"},
      {.popis = "one trunk", .trunk = "T2"},
      {.popis = "a department", .klapky = {"101", "104", "105"}},
      {.popis = "from and to inside an hour", .od = "2026-03-02T09:29:59Z", .po = "2026-03-02T12:30:01Z"},
  };
  PorovnajZoznamy(zoznamy);
}

// A linked call across every hour boundary of the busy day, so that no
// boundary near a deep page is free of them: the page starts at one they
// cross, and places those calls by their whole groups.
TEST_F(RusneHodiny, PagesStartingAtABoundaryThatCallsCrossAreSlicesOfTheOneStatement) {
  std::vector<Call> cez;
  for (int hodina = 8; hodina < 17; ++hodina) {
    for (int i = 0; i < 3; ++i) {
      Call pred = Hovor({.uid = fmt::format("cez{}-{}a", hodina, i), .ext = std::to_string(101 + i)});
      pred.Start = Kedy(fmt::format("2026-03-02T{:02}:59:5{}Z", hodina, 7 + i));
      Call po = pred;
      po.UniqueID = fmt::format("cez{}-{}b", hodina, i);
      po.Start = Kedy(fmt::format("2026-03-02T{:02}:00:0{}Z", hodina + 1, i));
      po.Ext = i == 1 ? "" : "106";
      po.BillSec = 30 * i;
      po.Status = i == 2 ? "NO ANSWER" : "ANSWERED";
      pred.Direction = "in";
      po.Direction = i == 0 ? "out" : "in";
      pred.LinkedID = po.LinkedID = fmt::format("X{}-{}", hodina, i);
      cez.push_back(pred);
      cez.push_back(po);
    }
  }
  ASSERT_FALSE(store->InsertCalls(cez).chyba);
  const Zoznam zoznamy[] = {
      {.popis = "linked legs grouped"},
      {.popis = "incoming legs grouped", .prepojene = false},
      {.popis = "a hidden extension", .bezKlapiek = {"102"}},
  };
  PorovnajZoznamy(zoznamy);
}

// Starts written by another program: an offset instead of "Z" (a leg
// that another hour's text surrounds), and starts SQLite cannot read, so
// that a call has no score at all or only some of its legs have one.
TEST_F(RusneHodiny, StartsNotInTheStoresOwnFormKeepThePagesSlicesOfTheOneStatement) {
  SQL("UPDATE calls SET start_time = replace(start_time, 'Z', '+00:00') WHERE id % 13 = 0");
  SQL("UPDATE calls SET start_time = start_time || 'x' WHERE linked_id LIKE 'L3-%' OR id % 19 = 0");
  EXPECT_NE(Hodnota("SELECT COUNT(*) FROM (SELECT 1 FROM calls WHERE linked_id LIKE 'L3-%' GROUP BY linked_id "
                    "HAVING COUNT(*) > 1)"),
            "0");
  const Zoznam zoznamy[] = {
      {.popis = "linked legs grouped"},
      {.popis = "incoming legs grouped", .prepojene = false},
  };
  PorovnajZoznamy(zoznamy);
}

TEST_F(RusneHodiny, DeletedAndPrivateLegsKeepThePagesSlicesOfTheOneStatement) {
  SQL("UPDATE calls SET deleted_at = '2026-03-20T00:00:00Z' WHERE id % 11 = 0");
  SQL("UPDATE calls SET private = 1 WHERE id % 7 = 0");
  const Zoznam zoznamy[] = {
      {.popis = "linked legs grouped"},           {.popis = "incoming legs grouped", .prepojene = false},
      {.popis = "private ones", .sukromne = "1"}, {.popis = "not private", .sukromne = "0", .bezKlapiek = {"102"}},
      {.popis = "deleted ones", .zmazane = true},
  };
  PorovnajZoznamy(zoznamy);
}

// The filter bar's filters as the list asks for them, with the directory's
// classes kept (the hidden extensions always left out), after other
// writers marked legs private and deleted and a later batch came.
TEST_F(RusneHodiny, TheFilterBarsFiltersOverTheClassesKeepThePagesSlicesOfTheOneStatement) {
  ASSERT_TRUE(store
                  ->NastavTriedyKlapiek({{"101", {"A", false}},
                                         {"102", {"A", true}},
                                         {"103", {"A", false}},
                                         {"104", {"B", false}},
                                         {"105", {"B", false}}})
                  .has_value());
  SQL("UPDATE calls SET private = 1 WHERE id % 5 = 0");
  SQL("UPDATE calls SET deleted_at = '2026-03-20T00:00:00Z' WHERE id % 3 = 0");
  std::vector<Call> dalsie;
  for (int i = 0; i < 200; ++i) {
    Call c = Hovor({.uid = "d" + std::to_string(i), .ext = std::to_string(101 + i % 6)});
    c.Start = Kedy("2026-03-02T09:00:00Z").PridajSekundy(i * 37);
    c.Direction = i % 3 ? "in" : "out";
    c.Trunk = i % 2 ? "T1" : "T2";
    c.LinkedID = "L0-" + std::to_string(i * 7);
    c.Sukromny = i % 4 == 0;
    dalsie.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(dalsie).chyba);
  const std::vector<std::string> skryte = {"102"}, a = {"101", "102", "103"}, b = {"104", "105"};
  const Zoznam zoznamy[] = {
      {.popis = "incoming", .smer = "in", .bezKlapiek = skryte},
      {.popis = "outgoing", .smer = "out", .bezKlapiek = skryte},
      {.popis = "one trunk", .trunk = "T1", .bezKlapiek = skryte},
      {.popis = "not private", .sukromne = "0", .bezKlapiek = skryte},
      {.popis = "deleted", .bezKlapiek = skryte, .zmazane = true},
      {.popis = "a department", .klapky = a, .bezKlapiek = skryte},
      {.popis = "a department's incoming on a trunk", .smer = "in", .trunk = "T2", .klapky = b, .bezKlapiek = skryte},
      {.popis = "incoming, not private, on a trunk",
       .smer = "in",
       .trunk = "T1",
       .sukromne = "0",
       .bezKlapiek = skryte},
      {.popis = "incoming legs grouped, a department, deleted",
       .prepojene = false,
       .klapky = a,
       .bezKlapiek = skryte,
       .zmazane = true},
  };
  PorovnajZoznamy(zoznamy);
}

// Enough linked calls that the count's own set grows several times; legs
// of one call lie far apart in the list.
}  // namespace
}  // namespace brevlin::test
