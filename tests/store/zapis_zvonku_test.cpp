// Writes to brevlin.db by another connection (a second process, the sqlite3
// shell): the kept totals behind the call list must follow them before the
// next page is answered, and a restart must repair what changed while the
// store was closed. Each outside change is a row of the table; after it the
// totals of every grouping are held against a plain count, and the pages,
// deep ones included, against one read of the whole range.

#include <sqlite3.h>

#include <fmt/format.h>

#include <functional>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "hovory.h"
#include "store/dotazy.h"
#include "store/ine_spojenie.h"
#include "store/store.h"

namespace brevlin::test {
namespace {

// A connection of its own to the store's file, as another process has.
class InySpoj : public IneSpojenie {
public:
  using IneSpojenie::IneSpojenie;

  // The first column of the first row, -1 when there is none.
  std::int64_t Cislo(const std::string& sql) {
    sqlite3_stmt* p = Priprav(sql, {});
    std::int64_t v = -1;
    if (sqlite3_step(p) == SQLITE_ROW) v = sqlite3_column_int64(p, 0);
    sqlite3_finalize(p);
    return v;
  }

  // The count as plain SQL gives it for a filter: COUNT(*) or the
  // one-statement GROUP BY, on this connection.
  std::int64_t Pocet(const CallFilter& f) {
    const Podmienka pod = podmienka(f);
    const std::string sql = f.Zoskupit ? dotazy::SqlPoctuSkupin(f, pod) : dotazy::SqlPoctu(f, pod);
    sqlite3_stmt* p = Priprav(sql, pod.argumenty);
    std::int64_t v = -1;
    if (sqlite3_step(p) == SQLITE_ROW) v = sqlite3_column_int64(p, 0);
    sqlite3_finalize(p);
    return v;
  }
};

// Three days of legs, several hundred an hour at the busy hours, so that a
// page deep in the range starts from the kept totals: plain outgoing legs,
// incoming calls whose legs ring two extensions (some of them across an
// hour), private and deleted legs.
std::vector<Call> Naplnenie() {
  std::vector<Call> v;
  for (int i = 0; i < 3000; ++i) {
    const int den = 10 + i % 3, hodina = 8 + (i / 3) % 9, minuta = (i * 7) % 60;
    const std::string start = fmt::format("2026-03-{}T{:02}:{:02}:{:02}Z", den, hodina, minuta, i % 60);
    if (i % 10 == 0) {
      const std::string linked = fmt::format("L{}", i);
      v.push_back(Hovor({.uid = fmt::format("p{}a", i),
                         .ext = "101",
                         .start = start,
                         .direction = std::string(kPrichadzajuci),
                         .linked_id = linked}));
      const std::string dalsi =
          fmt::format("2026-03-{}T{:02}:{:02}:{:02}Z", den, hodina + (i % 20 == 0 ? 1 : 0), minuta, (i + 30) % 60);
      v.push_back(Hovor({.uid = fmt::format("p{}b", i),
                         .ext = "102",
                         .start = dalsi,
                         .direction = std::string(kPrichadzajuci),
                         .linked_id = linked}));
      continue;
    }
    v.push_back(Hovor({.uid = fmt::format("o{}", i),
                       .ext = i % 2 ? "101" : "103",
                       .start = start,
                       .trunk = "O2",
                       .sukromny = i % 7 == 0}));
  }
  return v;
}

class ZapisZvonku : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    auto r = store->InsertCalls(Naplnenie());
    ASSERT_FALSE(r.chyba) << r.chyba->text();
    ASSERT_TRUE(store->ZmazHovory(Filter({.ids = {Id("o4"), Id("p30a")}}), "admin").has_value());
  }

  struct Vyber {
    std::vector<std::int64_t> ids;
    int zoskupit = 0;  // 0 legs, 1 incoming legs of a call, 2 every linked leg
  };
  static CallFilter Filter(const Vyber& v) {
    CallFilter f;
    f.From = Kedy("2026-03-01T00:00:00Z");
    f.To = Kedy("2026-04-01T00:00:00Z");
    f.IDs = v.ids;
    f.Zoskupit = v.zoskupit > 0;
    f.ZoskupitPrepojene = v.zoskupit == 2;
    return f;
  }
  std::int64_t Id(const std::string& uid) {
    return std::stoll(Hodnota("SELECT id FROM calls WHERE unique_id = '" + uid + "'"));
  }

  // Every filter's total in every grouping against the plain count of the
  // other connection, and the pages of the whole range against one read
  // of it: paged through, they hold every row once; a deep page is its
  // slice.
  void Over(InySpoj& iny, const std::string& kedy) {
    for (int g = 0; g < 3; ++g) {
      for (auto uprav : std::initializer_list<void (*)(CallFilter&)>{
               [](CallFilter&) {}, [](CallFilter& f) { f.Zmazane = true; }, [](CallFilter& f) { f.Sukromne = "1"; },
               [](CallFilter& f) { f.Direction = kPrichadzajuci; }}) {
        CallFilter f = Filter({.zoskupit = g});
        uprav(f);
        const auto s = store->QueryCalls(f);
        ASSERT_FALSE(s.chyba) << s.chyba->text();
        EXPECT_EQ(s.hodnota.spolu, iny.Pocet(f)) << kedy << ", grouping " << g;
      }
      CallFilter cely = Filter({.zoskupit = g});
      cely.Limit = 1000000;
      const auto vsetko = store->QueryCalls(cely);
      ASSERT_FALSE(vsetko.chyba);
      const std::vector<std::string> poradie = Idcka(vsetko);
      ASSERT_EQ(static_cast<std::int64_t>(poradie.size()), iny.Pocet(cely)) << kedy << ", grouping " << g;
      std::vector<std::string> postupne;
      for (std::int64_t od = 0; od < static_cast<std::int64_t>(poradie.size()) + 500; od += 500) {
        CallFilter f = Filter({.zoskupit = g});
        f.Limit = 500;
        f.Offset = od;
        const auto s = store->QueryCalls(f);
        EXPECT_EQ(s.hodnota.spolu, static_cast<std::int64_t>(poradie.size())) << kedy << ", offset " << od;
        for (const auto& id : Idcka(s)) postupne.push_back(id);
      }
      EXPECT_EQ(postupne, poradie) << kedy << ", grouping " << g;
      const std::int64_t posledna = static_cast<std::int64_t>(poradie.size()) / 10 * 10;
      for (std::int64_t od : {std::int64_t{2100}, std::int64_t{2500}, posledna}) {
        CallFilter f = Filter({.zoskupit = g});
        f.Limit = 10;
        f.Offset = od;
        const auto s = store->QueryCalls(f);
        const std::size_t z = std::min(static_cast<std::size_t>(od), poradie.size());
        const std::vector<std::string> ocakavane(
            poradie.begin() + static_cast<std::ptrdiff_t>(z),
            poradie.begin() + static_cast<std::ptrdiff_t>(std::min(z + 10, poradie.size())));
        EXPECT_EQ(Idcka(s), ocakavane) << kedy << ", grouping " << g << ", offset " << od;
      }
    }
  }
};

// What another program commits to calls while the store answers pages.
struct ZmenaZvonku {
  const char* co;
  const char* sql;
};
const ZmenaZvonku kZmeny[] = {
    {"one leg inserted",
     "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, trunk) "
     "VALUES ('shell1', '101', '101', '0903111222', 'out', '2026-03-11T12:30:00Z', 65, 60, 'ANSWERED', 0, 'O2')"},
    {"a leg joining a stored call in another hour",
     "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, linked_id) "
     "VALUES ('shell2', '103', '0244', '103', 'in', '2026-03-12T15:10:00Z', 5, 0, 'NO ANSWER', 'L40')"},
    {"a leg deleted",
     "UPDATE calls SET deleted_at = '2026-03-20T10:00:00Z', deleted_by = 'sqlite' WHERE "
     "unique_id = 'o11'"},
    {"one leg of a call deleted", "UPDATE calls SET deleted_at = '2026-03-20T10:00:00Z' WHERE unique_id = 'p50b'"},
    {"a deleted leg restored", "UPDATE calls SET deleted_at = NULL WHERE unique_id = 'o4'"},
    {"one leg of a call made private", "UPDATE calls SET private = 1 WHERE unique_id = 'p60a'"},
    {"a leg moved to another day", "UPDATE calls SET start_time = '2026-03-10T07:15:00Z' WHERE unique_id = 'o13'"},
    {"the first leg of a call removed", "DELETE FROM calls WHERE unique_id = 'p70a'"},
    {"a leg replaced by one of another hour",
     "INSERT OR REPLACE INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status) "
     "VALUES ('o17', '103', '103', '0903', 'out', '2026-03-12T16:59:00Z', 5, 0, 'BUSY')"},
    {"two calls merged by their linked id", "UPDATE calls SET linked_id = 'L80' WHERE linked_id = 'L90'"},
    {"many legs at once", "UPDATE calls SET private = 1 WHERE ext = '103' AND start_time < '2026-03-11T00:00:00Z'"},
};

TEST_F(ZapisZvonku, EveryCommitOfAnotherConnectionIsInTheNextPagesTotalsAndOffsets) {
  InySpoj iny(dir / "brevlin.db");
  // The store's own writes keep the totals themselves and list nothing.
  EXPECT_EQ(iny.Cislo("SELECT COUNT(*) FROM calls_zmenene"), 0);
  Over(iny, "before any outside write");
  for (const ZmenaZvonku& z : kZmeny) {
    SCOPED_TRACE(z.co);
    iny.SQL(z.sql);
    Over(iny, z.co);
  }
}

// The store's own writes and another connection's, taking turns: neither
// leaves the other's counting wrong.
TEST_F(ZapisZvonku, OwnAndOutsideWritesInTurn) {
  InySpoj iny(dir / "brevlin.db");
  iny.SQL(kZmeny[0].sql);
  Vloz({Hovor({.uid = "vlastny1", .start = "2026-03-11T12:40:00Z", .linked_id = "L40"})});
  iny.SQL(kZmeny[3].sql);
  ASSERT_TRUE(store->ObnovHovory(Filter({.ids = {Id("p50b")}})).has_value());
  iny.SQL(kZmeny[6].sql);
  Over(iny, "after turns");
}

// Changes made while the store was closed, or while it was open and read
// nothing after them, are counted at the next open; so are changes to a
// file whose triggers someone dropped (or that a version without them
// wrote), which is counted anew as a whole.
TEST_F(ZapisZvonku, ARestartRepairsWhatAnotherProgramChanged) {
  struct Pripad {
    const char* co;
    bool zatvoreny;  // the change comes while the store is closed
    const char* pred;
  } pripady[] = {
      {"store closed", true, ""},
      {"store open, no read after the change", false, ""},
      {"triggers dropped", true,
       "DROP TRIGGER calls_zmenene_vlozenie; DROP TRIGGER calls_zmenene_zmazanie; DROP TRIGGER calls_zmenene_uprava; "
       "DROP TRIGGER calls_zmenene_nahrada;"},
  };
  int kolo = 0;
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.co);
    const std::string zmena = fmt::format(
        "UPDATE calls SET deleted_at = '2026-03-20T10:00:00Z' WHERE ext = '101' AND deleted_at IS NULL AND "
        "start_time >= '2026-03-1{}T00:00:00Z' AND start_time < '2026-03-1{}T12:00:00Z'",
        kolo, kolo);
    ++kolo;
    if (p.zatvoreny) store.reset();
    {
      InySpoj iny(dir / "brevlin.db");
      iny.SQL(p.pred);
      iny.SQL(zmena);
    }
    store.reset();
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
    InySpoj iny(dir / "brevlin.db");
    EXPECT_EQ(iny.Cislo("SELECT COUNT(*) FROM calls_zmenene"), 0);
    Over(iny, p.co);
  }
}

// The names of the triggers whose programs SQLite ran on a connection:
// each run of one is traced as a comment naming it.
int ZapisSpustac(unsigned typ, void* kam, void*, void* text) {
  const std::string_view t = static_cast<const char*>(text);
  constexpr std::string_view kSpustac = "-- TRIGGER ";
  if (typ == SQLITE_TRACE_STMT && t.starts_with(kSpustac)) {
    static_cast<std::multiset<std::string>*>(kam)->emplace(t.substr(kSpustac.size()));
  }
  return 0;
}

class VlastneZapisy : public SkladTest {
protected:
  // The triggers run on the store's connection while `praca` runs.
  template <class F> std::multiset<std::string> Spustace(F&& praca) {
    std::multiset<std::string> o;
    store->Pouzi([&](Spojenie& db) { return sqlite3_trace_v2(db.Handle(), SQLITE_TRACE_STMT, ZapisSpustac, &o); });
    praca();
    store->Pouzi([](Spojenie& db) { return sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr); });
    return o;
  }
};

// The store's own write paths keep the totals themselves: they run none of
// the triggers that list other writers' changes, not even to find that the
// writer is the store. A statement of another subsystem on the same
// connection, after each of them, still runs its trigger and is listed.
TEST_F(VlastneZapisy, TheStoresOwnWritesRunNoTriggerAndOthersStillDo) {
  CallFilter marec;
  marec.From = Kedy("2026-03-01T00:00:00Z");
  marec.To = Kedy("2026-04-01T00:00:00Z");
  struct Pripad {
    const char* co;
    std::function<void()> praca;
  };
  const Pripad pripady[] = {
      {"a batch of new legs",
       [&] {
         auto v = store->InsertCalls(
             std::vector<Call>{Hovor({.uid = "a", .start = "2026-03-10T08:00:00Z", .linked_id = "L1"}),
                               Hovor({.uid = "b", .start = "2026-03-10T08:01:00Z", .linked_id = "L1"}),
                               Hovor({.uid = "c", .start = "2026-03-11T09:00:00Z"})});
         EXPECT_FALSE(v.chyba);
         EXPECT_EQ(v.hodnota.vlozenych, 3);
       }},
      {"one leg",
       [&] { EXPECT_EQ(Ok(store->InsertCall(Hovor({.uid = "d", .start = "2026-03-12T10:00:00Z"}))), true); }},
      {"a known leg's linked id filled in",
       [&] {
         auto v = store->InsertCalls(
             std::vector<Call>{Hovor({.uid = "c", .start = "2026-03-11T09:00:00Z", .linked_id = "L2"})});
         EXPECT_FALSE(v.chyba);
         EXPECT_EQ(Hodnota("SELECT linked_id FROM calls WHERE unique_id = 'c'"), "L2");
       }},
      {"calls deleted", [&] { EXPECT_EQ(Ok(store->ZmazHovory(marec, "admin")), 4); }},
      {"calls restored", [&] { EXPECT_EQ(Ok(store->ObnovHovory(marec)), 4); }},
      {"calls made private", [&] { EXPECT_EQ(Ok(store->OznacSukromne(marec, "admin", true)), 4); }},
      {"numbers rewritten",
       [&] {
         EXPECT_EQ(Ok(store->PrepisCisla([](const std::string&, const std::string&, const std::string& src,
                                            const std::string&) { return std::make_pair(src, std::string("0900")); })),
                   4);
       }},
      {"old calls removed",
       [&] { EXPECT_EQ(Ok(store->ZmazStareHovory(2, Kedy("2026-06-15T12:00:00Z"))).zmazanych, 4); }},
  };
  int kolo = 0;
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.co);
    EXPECT_EQ(Spustace(p.praca), std::multiset<std::string>{});
    EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls_zmenene"), "0");
    // Another subsystem's insert on the same connection, after the removal's
    // cut-off and with the rewritten number, so that no case counts it.
    const std::string sql = fmt::format(
        "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status) VALUES "
        "('iny{}', '101', '101', '0900', 'out', '2026-05-01T10:00:00Z', 5, 0, 'BUSY')",
        kolo++);
    EXPECT_EQ(Spustace([&] { SQL(sql); }),
              (std::multiset<std::string>{"calls_hladanie_vlozenie", "calls_zmenene_vlozenie"}));
    // Counted at once (a write through Pouzi is), the list emptied.
    CallFilter maj;
    maj.From = Kedy("2026-05-01T00:00:00Z");
    maj.To = Kedy("2026-06-01T00:00:00Z");
    EXPECT_EQ(store->QueryCalls(maj).hodnota.spolu, kolo);
    EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls_zmenene"), "0");
  }
}

}  // namespace
}  // namespace brevlin::test
