// The search index: a search must answer the rows and the total of the one
// statement (the plain LIKE over the range, grouped or not) for every kind
// of text (short, wildcards, case, names, numbers in src and dst), with
// private and deleted legs, after other connections change calls, and the
// index must equal one made anew after each of the store's writes.

#include "store/hladanie.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "hovory.h"
#include "store/dotazy.h"
#include "store/ine_spojenie.h"

namespace brevlin::test {
namespace {

// A cost as SQLite writes a REAL as text.
std::string Cena(double d) {
  char b[64];
  sqlite3_snprintf(sizeof b, b, "%!.15g", d);
  return b;
}

// Another connection to the file, as another program has.
class Iny : public IneSpojenie {
public:
  using IneSpojenie::IneSpojenie;

  // The rows of a statement as texts of the columns `stlpce`.
  std::vector<std::string> Riadky(const std::string& sql, const std::vector<HodnotaDB>& hodnoty,
                                  const std::vector<int>& stlpce) {
    sqlite3_stmt* p = Priprav(sql, hodnoty);
    std::vector<std::string> v;
    while (sqlite3_step(p) == SQLITE_ROW) {
      std::string r;
      for (int s : stlpce) {
        const auto* t = sqlite3_column_text(p, s);
        const std::string h = sqlite3_column_type(p, s) == SQLITE_FLOAT ? Cena(sqlite3_column_double(p, s))
                              : t != nullptr                            ? reinterpret_cast<const char*>(t)
                                                                        : "";
        r += (r.empty() ? "" : ":") + h;
      }
      v.push_back(r);
    }
    sqlite3_finalize(p);
    return v;
  }

  // The one statement's page for a filter (id, legs, billed seconds and
  // cost of each row; its LIMIT decides the order of rows of one second, as
  // SQLite keeps only the rows of the page while it sorts) and its count.
  std::vector<std::string> Zoznam(const CallFilter& f, std::int64_t limit = 1000000, std::int64_t offset = 0) {
    const Podmienka pod = podmienka(f);
    std::vector<HodnotaDB> h = pod.argumenty;
    h.insert(h.end(), {HodnotaDB(limit), HodnotaDB(offset)});
    return Riadky(f.Zoskupit ? dotazy::SqlStranySkupin(f, pod) : dotazy::SqlStrany(f, pod), h, {0, 15, 8, 10});
  }
  std::int64_t Pocet(const CallFilter& f) {
    const Podmienka pod = podmienka(f);
    auto r = Riadky(f.Zoskupit ? dotazy::SqlPoctuSkupin(f, pod) : dotazy::SqlPoctu(f, pod), pod.argumenty, {0});
    return r.empty() ? -1 : std::stoll(r[0]);
  }
};

std::vector<std::string> Riadky(const StranaHovorov& s) {
  std::vector<std::string> v;
  for (const Call& c : s.hodnota.hovory) {
    v.push_back(fmt::format("{}:{}:{}:{}", c.ID, c.Zaznamov, c.BillSec, Cena(c.Cost)));
  }
  return v;
}

// Where two lists part, for the message of a failure.
std::string Rozdiel(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return fmt::format("sizes {} and {}, first difference at {}: {} / {}", a.size(), b.size(), i,
                     i < a.size() ? a[i] : "-", i < b.size() ? b[i] : "-");
}

// Three days of legs: outgoing calls to numbers of four prefixes and names
// in several cases and with wildcard characters, incoming calls ringing two
// extensions (some across an hour), private legs.
std::vector<Call> Naplnenie() {
  static const char* const predvolby[] = {"0905", "0903", "02", "0048"};
  static const char* const mena[] = {"Mobil", "MOBIL 50%off", "Pevná sieť", "Z_50", "", "Rakúsko"};
  std::vector<Call> v;
  for (int i = 0; i < 2400; ++i) {
    const int den = 10 + i % 3, hodina = 8 + (i / 3) % 9, minuta = (i * 7) % 60;
    const std::string start = fmt::format("2026-03-{}T{:02}:{:02}:{:02}Z", den, hodina, minuta, i % 60);
    const std::string cislo = fmt::format("{}{:06}", predvolby[i % 4], (i * 7919) % 1000000);
    if (i % 5 == 0) {
      const std::string linked = fmt::format("L{}", i);
      for (int n = 0; n < 2; ++n) {
        const int dalsia = n == 1 && i % 20 == 0 ? 1 : 0;
        v.push_back(Hovor(
            {.uid = fmt::format("p{}{}", i, n),
             .ext = n ? "102" : "101",
             .start = fmt::format("2026-03-{}T{:02}:{:02}:{:02}Z", den, hodina + dalsia, minuta, (i + 30 * n) % 60),
             .billsec = n ? 0 : 30 + i % 50,
             .direction = std::string(kPrichadzajuci),
             .src = cislo,
             .dst = n ? "102" : "101",
             .linked_id = linked}));
      }
      continue;
    }
    v.push_back(Hovor({.uid = fmt::format("o{}", i),
                       .ext = i % 2 ? "101" : "103",
                       .start = start,
                       .billsec = i % 90,
                       .cost = 0.01 * (i % 13),
                       .dst_name = mena[i % 6],
                       .trunk = "O2",
                       .sukromny = i % 7 == 0,
                       .dst = cislo}));
  }
  return v;
}

const char* const kHladania[] = {"0905",
                                 "09",
                                 "9",
                                 "090",
                                 "905",
                                 "05",
                                 "MOBIL",
                                 "mob",
                                 "50%off",
                                 "%off",
                                 "Z_50",
                                 "z_5",
                                 "0_05",
                                 "%",
                                 "_",
                                 "___",
                                 "sieť",
                                 "SIEŤ",
                                 "Sieť",
                                 "pevn",
                                 "PEVNÁ",
                                 "pevná",
                                 "rakÚ",
                                 "0905%12",
                                 "9%0%3",
                                 "101",
                                 "10",
                                 "102",
                                 "'\"",
                                 "\"09\"",
                                 "xyz",
                                 "O2",
                                 "00480",
                                 "e%",
                                 "%905%",
                                 "0903004",
                                 "0",
                                 "ú",
                                 "a\xff"
                                 "bcd",
                                 "%%%a",
                                 "l_50",
                                 "obil 5"};

class Hladanie : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    ASSERT_TRUE(hladanie::Dostupne());
    auto r = store->InsertCalls(Naplnenie());
    ASSERT_FALSE(r.chyba) << r.chyba->text();
    ASSERT_TRUE(store->ZmazHovory(Filter(1, {Id("o1"), Id("p100"), Id("o9")}), "admin").has_value());
  }

  static CallFilter Filter(int zoskupit, std::vector<std::int64_t> ids = {}) {
    CallFilter f;
    f.From = Kedy("2026-03-01T00:00:00Z");
    f.To = Kedy("2026-04-01T00:00:00Z");
    f.Zoskupit = zoskupit > 0;
    f.ZoskupitPrepojene = zoskupit == 2;
    f.IDs = std::move(ids);
    return f;
  }
  std::int64_t Id(const std::string& uid) {
    return std::stoll(Hodnota("SELECT id FROM calls WHERE unique_id = '" + uid + "'"));
  }

  // Every search of the table, in each grouping and beside the filter's
  // other fields: the total and the pages at the top, in the middle, deep
  // (past the walk's reach) and the whole list are the one statement's.
  void Over(Iny& iny, const std::string& kedy) {
    using Uprava = void (*)(CallFilter&);
    const std::pair<int, Uprava> vybery[] = {
        {0, [](CallFilter&) {}},
        {1, [](CallFilter&) {}},
        {2, [](CallFilter&) {}},
        {2, [](CallFilter& f) { f.Zmazane = true; }},
        {2, [](CallFilter& f) { f.Sukromne = "1"; }},
        {2, [](CallFilter& f) { f.BezKlapiek = {"103"}; }},
        {0, [](CallFilter& f) { f.From = Kedy("2026-03-11T09:30:00Z"); }},
    };
    for (const char* q : kHladania) {
      for (const auto& [g, uprav] : vybery) {
        {
          CallFilter f = Filter(g);
          f.Search = q;
          uprav(f);
          SCOPED_TRACE(fmt::format("{}: q={} grouping {} zmazane {} sukromne {} from {}", kedy, q, g, f.Zmazane,
                                   f.Sukromne, CasDB(f.From)));
          const std::int64_t n = iny.Pocet(f);
          for (auto [limit, offset] : std::initializer_list<std::pair<std::int64_t, std::int64_t>>{
                   {10, 0}, {10, n / 2}, {10, std::max<std::int64_t>(0, n - 3)}, {700, 1350}, {1000000, 0}}) {
            f.Limit = limit;
            f.Offset = offset;
            const auto s = store->QueryCalls(f);
            ASSERT_FALSE(s.chyba) << s.chyba->text();
            EXPECT_EQ(s.hodnota.spolu, n) << "limit " << limit << " offset " << offset;
            const auto ocakavane = iny.Zoznam(f, limit, offset);
            EXPECT_TRUE(Riadky(s) == ocakavane)
                << "limit " << limit << " offset " << offset << ": " << Rozdiel(Riadky(s), ocakavane);
          }
        }
      }
    }
  }

  // The index against one made anew from calls: every run of three
  // characters of the stored texts names the same legs in both.
  void VKroku(const std::string& kedy) {
    SCOPED_TRACE(kedy);
    SQL("DROP TABLE IF EXISTS temp.novy; CREATE VIRTUAL TABLE temp.novy USING fts5(a, b, c, content='', "
        "tokenize='trigram', detail='none', columnsize=0); INSERT INTO temp.novy (rowid, a, b, c) SELECT " +
        hladanie::SqlKluca("start_time", "id") + ", src, dst, dst_name FROM calls;");
    std::set<std::string> trojice;
    store->Pouzi([&](Spojenie& db) {
      auto p =
          db.Priprav("SELECT COALESCE(src,'') || '|' || COALESCE(dst,'') || '|' || COALESCE(dst_name,'') FROM calls");
      if (!p) return 0;
      for (;;) {
        auto k = p->Krok();
        if (!k || !*k) break;
        const std::string t = p->Text(0);
        for (std::size_t i = 0; i + 3 <= t.size(); ++i) {
          if (t.substr(i, 3).find_first_of("|\"") == std::string::npos && static_cast<unsigned char>(t[i]) < 0x80 &&
              static_cast<unsigned char>(t[i + 2]) < 0x80 && static_cast<unsigned char>(t[i + 1]) < 0x80) {
            trojice.insert(t.substr(i, 3));
          }
        }
      }
      return 0;
    });
    ASSERT_GT(trojice.size(), 100U);
    for (const std::string& t : trojice) {
      const std::string dotaz = "'\"" + t + "\"'";
      EXPECT_EQ(
          Hodnota("SELECT group_concat(rowid) FROM (SELECT rowid FROM calls_hladanie WHERE calls_hladanie MATCH " +
                  dotaz + " ORDER BY rowid)"),
          Hodnota("SELECT group_concat(rowid) FROM (SELECT rowid FROM temp.novy WHERE novy MATCH " + dotaz +
                  " ORDER BY rowid)"))
          << t;
    }
    SQL("DROP TABLE temp.novy;");
  }
};

TEST(HladanieDotaz, EveryRunOfThreeCharactersBetweenWildcardsIsRequired) {
  const std::pair<const char*, std::optional<std::string>> pripady[] = {
      {"0905", "\"090\" AND \"905\""},
      {"09", std::nullopt},
      {"0_05", std::nullopt},
      {"%", std::nullopt},
      {"ab%cde_fg", "\"cde\""},
      {"sieť", "\"ie\xc5\xa5\" AND \"sie\""},
      {"a\"bc", "\"\"\"bc\" AND \"a\"\"b\""},
      {"a\xff"
       "bcd",
       std::nullopt},
      {"\xc0\x81"
       "abc",
       std::nullopt},
  };
  for (const auto& [hladanie, dotaz] : pripady) EXPECT_EQ(hladanie::Dotaz(hladanie), dotaz) << hladanie;
}

TEST_F(Hladanie, ASearchAnswersTheOneStatementsRowsAndTotal) {
  Iny iny(dir / "brevlin.db");
  // The index is what the page reads.
  CallFilter f = Filter(2);
  f.Search = "0905";
  Podmienka p = podmienka(f);
  ASSERT_TRUE(store->Pouzi([&](Spojenie& db) { return hladanie::PouziIndex(db, f, p); }).has_value());
  EXPECT_NE(p.zdroj.find("calls_hladanie"), std::string::npos);
  const std::string plan = store->Pouzi([&](Spojenie& db) {
    std::string v;
    auto q = db.Priprav("EXPLAIN QUERY PLAN " + dotazy::SqlSkenu(f, p));
    for (auto k = q ? q->Krok() : Vysledok<bool>(false); k && *k; k = q->Krok()) v += q->Text(3) + "\n";
    return v;
  });
  EXPECT_NE(plan.find("VIRTUAL TABLE"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  Over(iny, "stored by the store");
}

TEST_F(Hladanie, OtherWritersChangesAreSearchedAsTheyCommit) {
  Iny iny(dir / "brevlin.db");
  iny.SQL(
      "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, dst_name) "
      "VALUES ('z1', '101', '101', '0905777666', 'out', '2026-03-11T12:30:00Z', 65, 60, 'ANSWERED', 0.5, 'Mobil');"
      "UPDATE calls SET src = '0905000111' WHERE unique_id = 'p51';"
      "UPDATE calls SET dst_name = 'PEVNÁ mobil' WHERE unique_id = 'o2';"
      "UPDATE calls SET dst = '111' WHERE unique_id = 'o4';"
      "UPDATE calls SET start_time = '2026-03-12T07:00:00Z' WHERE unique_id = 'o8';"
      "DELETE FROM calls WHERE unique_id IN ('o12', 'p150', 'p151');");
  Over(iny, "after other writers");
  VKroku("after other writers");
  // A leg that REPLACE removes keeps its entries (they name no row any
  // more), and a leg whose start is not in the store's own form is found
  // as the LIKE finds it.
  iny.SQL(
      "INSERT OR REPLACE INTO calls (unique_id, ext, src, dst, direction, start_time, billsec, status, cost) "
      "VALUES ('o16', '103', '103', '0222333', 'out', '2026-03-10T11:00:00Z', 5, 'ANSWERED', 0.25);"
      "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, billsec, status, cost) "
      "VALUES ('z2', '101', '101', '0905123123', 'out', '2026-03-11 10:00:00', 5, 'ANSWERED', 0.5);");
  Over(iny, "with a leg of another time form");
}

TEST_F(Hladanie, TheIndexKeepsInStepWithEveryWriteOfTheStore) {
  VKroku("after the import");
  // The total kept while a search is paged follows the store's own writes.
  CallFilter hladane = Filter(2);
  hladane.Search = "0905";
  auto pocet = [&] {
    const auto s = store->QueryCalls(hladane);
    EXPECT_FALSE(s.chyba);
    return s.hodnota.spolu;
  };
  const std::int64_t predtym = pocet();
  ASSERT_EQ(pocet(), predtym);
  auto r = store->InsertCalls(std::vector<Call>{
      Hovor({.uid = "n1", .ext = "101", .start = "2026-03-11T10:00:05Z", .dst_name = "Nový", .dst = "0905999888"}),
      Hovor({.uid = "o3", .ext = "101", .start = "2026-03-11T10:00:05Z", .dst = "0905111111"})});
  ASSERT_FALSE(r.chyba) << r.chyba->text();
  EXPECT_EQ(r.hodnota.vlozenych, 1);
  VKroku("after a batch with a known leg");
  EXPECT_EQ(pocet(), predtym + 1);
  ASSERT_TRUE(store->ZmazHovory(Filter(0, {Id("n1")}), "admin").has_value());
  EXPECT_EQ(pocet(), predtym);
  ASSERT_TRUE(store->InsertCall(Hovor({.uid = "n2", .start = "2026-03-12T10:00:00Z", .dst = "0948555"})).has_value());
  VKroku("after one leg");
  ASSERT_TRUE(store->ZmazHovory(Filter(0, {Id("o6")}), "admin").has_value());
  ASSERT_TRUE(store->OznacSukromne(Filter(0, {Id("o7")}), "admin", true).has_value());
  VKroku("after the bulk edits");
  auto prepis =
      store->PrepisCisla([](const std::string&, const std::string&, const std::string& src, const std::string& dst) {
        return std::make_pair(src.rfind("0905", 0) == 0 ? "421" + src.substr(1) : src,
                              dst.rfind("0903", 0) == 0 ? "+421" + dst.substr(1) : dst);
      });
  ASSERT_TRUE(prepis.has_value()) << prepis.error().text();
  EXPECT_GT(*prepis, 100);
  VKroku("after the numbers were rewritten");
  auto stare = store->ZmazStareHovory(1, Kedy("2026-04-11T12:00:00Z"));
  ASSERT_TRUE(stare.has_value()) << stare.error().text();
  EXPECT_GT(stare->zmazanych, 100);
  VKroku("after the old legs went");
  Iny iny(dir / "brevlin.db");
  Over(iny, "after the store's writes");
}

TEST_F(Hladanie, AFileWithoutTheIndexGetsItAtOpenAndOneWithoutItsTriggersAnew) {
  for (const char* zmena : {"DROP TRIGGER calls_hladanie_vlozenie; DROP TRIGGER calls_hladanie_zmazanie; DROP TRIGGER "
                            "calls_hladanie_uprava; DROP TABLE calls_hladanie;",
                            "DROP TRIGGER calls_hladanie_vlozenie;"}) {
    SCOPED_TRACE(zmena);
    SQL(zmena);
    ASSERT_TRUE(store->Close().has_value());
    {
      // Written while the index or its trigger is missing.
      Iny iny(dir / "brevlin.db");
      iny.SQL(
          "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, billsec, status, cost) VALUES ('bez" +
          std::to_string(std::strlen(zmena)) +
          "', '101', '101', '0905444555', 'out', '2026-03-11T10:00:00Z', 5, 'A', 1);");
    }
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
    VKroku("reopened");
    Iny iny(dir / "brevlin.db");
    CallFilter f = Filter(2);
    f.Search = "0905444";
    const auto strana = store->QueryCalls(f);
    EXPECT_EQ(strana.hodnota.spolu, iny.Pocet(f));
    EXPECT_EQ(Riadky(strana), iny.Zoznam(f));
  }
}

TEST_F(Hladanie, ALegTheIndexCannotTakeIsStoredAndSearchesReadTheCallsUntilTheIndexIsMadeAnew) {
  {
    Iny iny(dir / "brevlin.db");
    iny.SQL("DROP TABLE calls_hladanie;");
  }
  auto r = store->InsertCalls(
      std::vector<Call>{Hovor({.uid = "n1", .ext = "101", .start = "2026-03-11T10:00:05Z", .dst = "0905999888"})});
  ASSERT_FALSE(r.chyba) << r.chyba->text();
  EXPECT_EQ(r.hodnota.vlozenych, 1);
  Iny iny(dir / "brevlin.db");
  CallFilter f = Filter(2);
  f.Search = "0905999";
  EXPECT_EQ(store->QueryCalls(f).hodnota.spolu, 1);
  ASSERT_TRUE(store->Close().has_value());
  auto s = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(s.has_value()) << s.error().text();
  store = std::move(*s);
  VKroku("reopened");
  EXPECT_EQ(store->QueryCalls(f).hodnota.spolu, 1);
  EXPECT_EQ(iny.Pocet(f), 1);
}

}  // namespace
}  // namespace brevlin::test
