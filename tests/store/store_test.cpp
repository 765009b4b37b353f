#include "store/store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hovory.h"

namespace brevlin::test {
namespace {

// The columns of a table in their order.
std::string Stlpce(Store& s, const std::string& tabulka) {
  return s.Pouzi([&](Spojenie& db) {
    std::string v;
    auto p = db.Priprav("SELECT name, type FROM pragma_table_info(?)");
    if (!p || !p->Naviaz(1, tabulka)) return std::string("chyba");
    while (p->Krok().value_or(false)) {
      if (!v.empty()) v += ",";
      v += p->Text(0) + " " + p->Text(1);
    }
    return v;
  });
}

std::string Schema(Store& s) {
  return s.Pouzi([&](Spojenie& db) {
    std::string v;
    auto p = db.Priprav("SELECT type, name, COALESCE(sql,'') FROM sqlite_master ORDER BY type, name");
    if (!p) return std::string("chyba");
    while (p->Krok().value_or(false)) v += p->Text(0) + " " + p->Text(1) + ": " + p->Text(2) + "\n";
    return v;
  });
}

const char* const kStlpceHovorov =
    "id INTEGER,unique_id TEXT,ext TEXT,src TEXT,dst TEXT,direction TEXT,start_time DATETIME,duration INTEGER,"
    "billsec INTEGER,status TEXT,cost REAL,dst_name TEXT,operator TEXT,trunk TEXT,linked_id TEXT,"
    "deleted_at DATETIME,deleted_by TEXT,private INTEGER,private_by TEXT";

using Otvaranie = SkladTest;

TEST_F(Otvaranie, AnEmptyFileGetsTablesIndexesAndItsJournalMode) {
  EXPECT_EQ(Stlpce(*store, "calls"), kStlpceHovorov);
  EXPECT_EQ(Stlpce(*store, "state"), "key TEXT,value TEXT");
  EXPECT_EQ(Stlpce(*store, "audit"), "id INTEGER,kedy DATETIME,kto TEXT,ip TEXT,co TEXT,detail TEXT");
  std::string schema = Schema(*store);
  for (const char* index : {"index idx_calls_start: CREATE INDEX idx_calls_start ON calls(start_time)",
                            "index idx_calls_ext: CREATE INDEX idx_calls_ext ON calls(ext, start_time, deleted_at, "
                            "private, direction, trunk, linked_id)",
                            "index idx_calls_linked: CREATE INDEX idx_calls_linked ON calls(linked_id, direction, ext)",
                            "index idx_calls_deleted: CREATE INDEX idx_calls_deleted ON calls(deleted_at)",
                            "index idx_calls_trunk: CREATE INDEX idx_calls_trunk ON calls(trunk)",
                            "index idx_audit_kedy: CREATE INDEX idx_audit_kedy ON audit(kedy)"}) {
    EXPECT_NE(schema.find(index), std::string::npos) << index << "\n" << schema;
  }
  EXPECT_EQ(Hodnota("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Hodnota("PRAGMA synchronous"), "2");  // FULL
  EXPECT_EQ(Hodnota("PRAGMA busy_timeout"), "5000");
}

// Files made by older versions: the columns they lack are added in order and
// every row stays.
TEST(Migracia, AnOldFileGetsItsMissingColumnsFilledFromItsData) {
  struct Pripad {
    const char* nazov;
    const char* tabulka;
  };
  const Pripad pripady[] = {
      {"bez trunku",
       "CREATE TABLE calls (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT UNIQUE, ext TEXT, src TEXT, dst TEXT,"
       " direction TEXT, start_time DATETIME, duration INTEGER, billsec INTEGER, status TEXT, cost REAL,"
       " dst_name TEXT, operator TEXT);"},
      {"s trunkom, bez prepojenia",
       "CREATE TABLE calls (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT UNIQUE, ext TEXT, src TEXT, dst TEXT,"
       " direction TEXT, start_time DATETIME, duration INTEGER, billsec INTEGER, status TEXT, cost REAL,"
       " dst_name TEXT, operator TEXT, trunk TEXT);"},
      {"s prepojenim, bez mazania",
       "CREATE TABLE calls (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT UNIQUE, ext TEXT, src TEXT, dst TEXT,"
       " direction TEXT, start_time DATETIME, duration INTEGER, billsec INTEGER, status TEXT, cost REAL,"
       " dst_name TEXT, operator TEXT, trunk TEXT, linked_id TEXT);"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    DocasnyPriecinok dir;
    std::string cesta = dir / "brevlin.db";
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(cesta.c_str(), &db), SQLITE_OK);
      std::string sql = std::string(p.tabulka) +
                        "CREATE INDEX idx_calls_start ON calls(start_time);"
                        "CREATE TABLE state (key TEXT PRIMARY KEY, value TEXT);"
                        "INSERT INTO state VALUES('last_import','2025-01-31T10:00:00+01:00');"
                        "INSERT INTO calls(unique_id, ext, src, dst, direction, start_time, duration, billsec,"
                        " status, cost, dst_name, operator) VALUES"
                        " ('a', '101', '101', '0903111222', 'out', '2025-01-30T09:00:00Z', 65, 60, 'ANSWERED',"
                        "  0.25, 'Mobil', 'O2'),"
                        " ('b', '102', '0244444444', '102', 'in', '2025-01-31T09:00:00Z', 30, 20, 'ANSWERED',"
                        "  0, '', '');";
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    std::string schemaPoPrvom;
    for (int kolo = 0; kolo < 2; ++kolo) {
      auto s = OpenStore(cesta);
      ASSERT_TRUE(s.has_value()) << s.error().text();
      Store& store = **s;
      EXPECT_EQ(Stlpce(store, "calls"), kStlpceHovorov);
      EXPECT_EQ(store.GetState("last_import"), "2025-01-31T10:00:00+01:00");
      CallFilter f;
      f.From = test::Kedy("2025-01-01T00:00:00Z");
      f.To = test::Kedy("2025-02-01T00:00:00Z");
      auto strana = store.QueryCalls(f);
      ASSERT_FALSE(strana.chyba) << strana.chyba->text();
      ASSERT_EQ(strana.hodnota.hovory.size(), 2u);
      const Call& a = strana.hodnota.hovory[1];
      EXPECT_EQ(a.UniqueID, "a");
      EXPECT_EQ(a.Dst, "0903111222");
      EXPECT_EQ(a.BillSec, 60);
      EXPECT_DOUBLE_EQ(a.Cost, 0.25);
      EXPECT_EQ(a.Trunk, "");
      EXPECT_EQ(a.LinkedID, "");
      EXPECT_FALSE(a.Sukromny);
      EXPECT_EQ(a.Start, test::Kedy("2025-01-30T09:00:00Z"));
      if (kolo == 0) {
        schemaPoPrvom = Schema(store);
        continue;
      }
      EXPECT_EQ(Schema(store), schemaPoPrvom);  // a second opening changes nothing
      // A migrated file takes the later edits.
      CallFilter jeden = f;
      jeden.IDs = {a.ID};
      EXPECT_EQ(Ok(store.ZmazHovory(jeden, "admin")), 1);
      EXPECT_EQ(Ok(store.OznacSukromne(jeden, "admin", true)), 0);
    }
  }
}

TEST(Otvorenie, TheFraudTablesHookRunsAfterTheMigrationsAndBeforeTheAudit) {
  DocasnyPriecinok dir;
  bool zavolany = false;
  auto s = OpenStore(dir / "brevlin.db", [&](Spojenie& db) -> Hotovo {
    zavolany = true;
    EXPECT_TRUE(columnExists(db, "calls", "private_by"));
    EXPECT_FALSE(columnExists(db, "audit", "kedy"));
    return db.Skript("CREATE TABLE IF NOT EXISTS fraud_skuska (id INTEGER PRIMARY KEY)");
  });
  ASSERT_TRUE(s.has_value()) << s.error().text();
  EXPECT_TRUE(zavolany);
  EXPECT_TRUE((*s)->Pouzi([](Spojenie& db) { return columnExists(db, "fraud_skuska", "id"); }));

  DocasnyPriecinok dir2;
  auto zly = OpenStore(dir2 / "brevlin.db", [](Spojenie&) -> Hotovo { return Zlyhanie("tabulky podvodov"); });
  ASSERT_FALSE(zly.has_value());
  EXPECT_NE(zly.error().text().find("tabulky podvodov"), std::string::npos) << zly.error().text();
}

// A store that could only be read must not start as if it worked. The
// check runs as an unprivileged user, for whom file permissions count.
TEST(Otvorenie, AFileThatCanOnlyBeReadIsRefused) {
  test::DocasnyPriecinok dir;
  const std::string cesta = dir / "brevlin.db";
  {
    auto s = OpenStore(cesta);
    ASSERT_TRUE(s) << s.error().text();
  }
  ASSERT_EQ(::chmod(cesta.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.cesta().c_str(), 0555), 0);
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        auto s = OpenStore(cesta);
        if (s) std::_Exit(0);
        std::fprintf(stderr, "%s\n", s.error().text().c_str());
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "brevlin\\.db nemo.*zapisova");
}

TEST(Otvorenie, TheErrorNamesTheFile) {
  auto s = OpenStore("/nejestvujuci-priecinok-brevlin/brevlin.db");
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().text().find("/nejestvujuci-priecinok-brevlin/brevlin.db"), std::string::npos) << s.error().text();
}

TEST_F(Otvaranie, ColumnExistsComparesExactlyAndAnswersNoOnAnError) {
  store->Pouzi([](Spojenie& db) {
    EXPECT_TRUE(columnExists(db, "calls", "linked_id"));
    EXPECT_FALSE(columnExists(db, "calls", "LINKED_ID"));
    EXPECT_FALSE(columnExists(db, "calls", "linked"));
    EXPECT_FALSE(columnExists(db, "ziadna_tabulka", "id"));
    return 0;
  });
}

using Vkladanie = SkladTest;

TEST_F(Vkladanie, ADuplicateIsSkippedButFillsInAMissingLinkedId) {
  struct Pripad {
    const char* nazov;
    std::string ulozeny, novy;  // linked IDs
    bool pred;                  // whether the stored row's linked_id is NULL
    std::string ocakavany;
  };
  const Pripad pripady[] = {
      {"prazdne dostane nove", "", "L1", false, "L1"},
      {"NULL dostane nove", "", "L1", true, "L1"},
      {"ulozene sa neprepise", "L0", "L1", false, "L0"},
      {"nove prazdne nic nemeni", "L0", "", false, "L0"},
  };
  int n = 0;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    std::string uid = "ast-" + std::to_string(++n);
    Call c = Hovor({.uid = uid, .ext = "100", .start = "2026-03-10T08:00:00Z", .cost = 0.1});
    c.LinkedID = p.ulozeny;
    ASSERT_EQ(Ok(store->InsertCall(c)), true);
    if (p.pred) SQL("UPDATE calls SET linked_id = NULL WHERE unique_id = '" + uid + "'");
    Call d = c;
    d.LinkedID = p.novy;
    d.Dst = "0999999999";
    d.Cost = 9;
    auto r = store->InsertCall(d);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_FALSE(*r);
    EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls WHERE unique_id = '" + uid + "'"), "1");
    EXPECT_EQ(Hodnota("SELECT COALESCE(linked_id,'<null>') FROM calls WHERE unique_id = '" + uid + "'"), p.ocakavany);
    EXPECT_EQ(Hodnota("SELECT dst || ' ' || cost FROM calls WHERE unique_id = '" + uid + "'"), "0903123456 0.1");
  }
}

TEST_F(Vkladanie, AnEmptyIdIsStoredOnce) {
  Call c = Hovor({.ext = "100", .start = "2026-03-10T08:00:00Z"});
  EXPECT_EQ(Ok(store->InsertCall(c)), true);
  c.Start = test::Kedy("2026-03-11T08:00:00Z");
  EXPECT_EQ(Ok(store->InsertCall(c)), false);
  EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls"), "1");
}

TEST_F(Vkladanie, TheValuesAreStoredWithTheTimeInUtc) {
  Call c = Hovor({.uid = "ast-1", .ext = "100", .start = "2026-07-01T10:15:30+02:00"});
  c.Ext = "";
  c.DstName = "";
  c.Sukromny = true;
  c.LinkedID = "";
  ASSERT_EQ(Ok(store->InsertCall(c)), true);
  EXPECT_EQ(Hodnota("SELECT start_time FROM calls"), "2026-07-01T08:15:30Z");
  EXPECT_EQ(Hodnota("SELECT quote(ext) || quote(dst_name) || quote(linked_id) || quote(private) || "
                    "quote(deleted_at) || quote(deleted_by) || quote(private_by) FROM calls"),
            "''''''1NULLNULLNULL");
  CallFilter f;
  f.From = test::Kedy("2026-07-01T00:00:00Z");
  f.To = test::Kedy("2026-07-02T00:00:00Z");
  auto s = store->QueryCalls(f);
  ASSERT_EQ(s.hodnota.hovory.size(), 1u);
  EXPECT_EQ(FormatujRFC3339(s.hodnota.hovory[0].Start), "2026-07-01T10:15:30+02:00");  // local time
  EXPECT_TRUE(s.hodnota.hovory[0].Sukromny);
  EXPECT_EQ(s.hodnota.hovory[0].Zaznamov, 1);
}

TEST_F(Vkladanie, ABatchCountsNewCallsAndDuplicates) {
  std::vector<Call> davka = {Hovor({.uid = "a", .ext = "100", .start = "2026-03-10T08:00:00Z"}),
                             Hovor({.uid = "b", .ext = "100", .start = "2026-03-10T08:01:00Z"}),
                             Hovor({.uid = "a", .ext = "100", .start = "2026-03-10T08:00:00Z"}),
                             Hovor({.uid = "c", .ext = "100", .start = "2026-03-10T08:02:00Z"})};
  davka[2].LinkedID = "L-a";
  auto v = store->InsertCalls(davka);
  EXPECT_FALSE(v.chyba);
  EXPECT_EQ(v.hodnota.vlozenych, 3);
  EXPECT_EQ(v.hodnota.spracovanych, 4u);
  EXPECT_EQ(Hodnota("SELECT group_concat(unique_id || '=' || linked_id, ' ') FROM calls"), "a=L-a b= c=");
  EXPECT_FALSE(VTransakcii());
  auto znova = store->InsertCalls(davka);
  EXPECT_EQ(znova.hodnota.vlozenych, 0);
  EXPECT_EQ(znova.hodnota.spracovanych, 4u);
}

// An insert error ends the batch; what went in before it stays stored. A
// full disk inside an insert can make SQLite roll the whole transaction back
// by itself: the batch is then not stored at all, and its error is the
// insert's, not the COMMIT's complaint that no transaction is open. The
// error comes from a TEMP trigger of the store's connection: its own writes
// run none of the file's triggers, but a connection's TEMP triggers always.
TEST_F(Vkladanie, AnErrorInABatchKeepsTheCallsBeforeIt) {
  struct Pripad {
    const char* raise;
    const char* chyba;
    std::int64_t vlozenych;
    const char* ulozene;
  };
  for (const Pripad& p : {
           Pripad{"RAISE(ABORT, 'zly hovor')", "zápis hovoru: príkaz databázy: zly hovor", 2, "a b"},
           Pripad{"RAISE(ROLLBACK, 'database or disk is full')",
                  "zápis hovoru: príkaz databázy: database or disk is full", 0, ""},
       }) {
    SQL("DELETE FROM calls; CREATE TEMP TRIGGER zly BEFORE INSERT ON calls WHEN NEW.unique_id = 'zly' BEGIN SELECT " +
        std::string(p.raise) + "; END;");
    std::vector<Call> davka = {Hovor({.uid = "a", .ext = "100", .start = "2026-03-10T08:00:00Z"}),
                               Hovor({.uid = "b", .ext = "100", .start = "2026-03-10T08:01:00Z"}),
                               Hovor({.uid = "zly", .ext = "100", .start = "2026-03-10T08:02:00Z"}),
                               Hovor({.uid = "d", .ext = "100", .start = "2026-03-10T08:03:00Z"})};
    auto v = store->InsertCalls(davka);
    ASSERT_TRUE(v.chyba) << p.raise;
    EXPECT_EQ(v.chyba->text(), p.chyba);
    EXPECT_EQ(v.hodnota.vlozenych, p.vlozenych) << p.raise;
    EXPECT_EQ(v.hodnota.spracovanych, static_cast<std::size_t>(p.vlozenych)) << p.raise;
    EXPECT_EQ(Hodnota("SELECT group_concat(unique_id, ' ') FROM calls"), p.ulozene) << p.raise;
    EXPECT_FALSE(VTransakcii());
    auto r = store->InsertCall(Hovor({.uid = "zly", .ext = "100", .start = "2026-03-10T08:02:00Z"}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), p.chyba);
    SQL("DROP TRIGGER zly;");
    v = store->InsertCalls(davka);
    EXPECT_FALSE(v.chyba) << p.raise;
    EXPECT_EQ(v.hodnota.vlozenych, 4 - p.vlozenych) << p.raise;
  }
}

// A batch refused as read-only makes the next one open the file again:
// once the cause is mended, calls are stored without a restart.
TEST_F(Vkladanie, ABatchRefusedAsReadOnlyMakesTheNextOneReopenTheFile) {
  SQL("PRAGMA query_only = 1;");
  std::vector<Call> davka = {Hovor({.uid = "a", .ext = "100", .start = "2026-03-10T08:00:00Z"}),
                             Hovor({.uid = "b", .ext = "100", .start = "2026-03-10T08:01:00Z"})};
  auto v = store->InsertCalls(davka);
  ASSERT_TRUE(v.chyba);
  EXPECT_NE(v.chyba->text().find("readonly"), std::string::npos) << v.chyba->text();
  v = store->InsertCalls(davka);
  ASSERT_FALSE(v.chyba) << v.chyba->text();
  EXPECT_EQ(v.hodnota.vlozenych, 2);
  EXPECT_TRUE(store->SetState("po_otvoreni", "ide"));
  EXPECT_EQ(store->GetState("po_otvoreni"), "ide");
  EXPECT_EQ(Hodnota("SELECT group_concat(unique_id, ' ') FROM calls"), "a b");
}

// A COMMIT that fails leaves no open transaction behind: the next statement
// of any task works and the failed batch is not half there.
TEST_F(Vkladanie, AFailedCommitIsRolledBack) {
  SQL("PRAGMA foreign_keys = ON;"
      "CREATE TABLE rodic (id INTEGER PRIMARY KEY);"
      "CREATE TABLE dieta (r INTEGER REFERENCES rodic(id) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TEMP TRIGGER po_vlozeni AFTER INSERT ON calls WHEN NEW.unique_id = 'b' BEGIN INSERT INTO dieta VALUES "
      "(7); END;"
      "CREATE TEMP TRIGGER po_uprave AFTER UPDATE OF dst ON calls BEGIN INSERT INTO dieta VALUES (7); END;");
  ASSERT_EQ(Ok(store->InsertCall(Hovor({.uid = "a", .ext = "100", .start = "2026-03-10T08:00:00Z"}))), true);

  auto v = store->InsertCalls(std::vector<Call>{Hovor({.uid = "b", .ext = "100", .start = "2026-03-10T08:01:00Z"}),
                                                Hovor({.uid = "c", .ext = "100", .start = "2026-03-10T08:02:00Z"})});
  ASSERT_TRUE(v.chyba);
  EXPECT_NE(v.chyba->text().find("FOREIGN KEY"), std::string::npos) << v.chyba->text();
  EXPECT_EQ(v.hodnota.vlozenych, 0);
  EXPECT_EQ(v.hodnota.spracovanych, 0u);
  EXPECT_FALSE(VTransakcii());
  EXPECT_EQ(Hodnota("SELECT group_concat(unique_id, ' ') FROM calls"), "a");

  auto p = store->PrepisCisla([](const std::string&, const std::string&, const std::string& src, const std::string&) {
    return std::make_pair(src, std::string("0211111111"));
  });
  ASSERT_FALSE(p.has_value());
  EXPECT_FALSE(VTransakcii());
  EXPECT_EQ(Hodnota("SELECT dst FROM calls"), "0903123456");

  EXPECT_TRUE(store->SetState("po_chybe", "ide"));
  EXPECT_EQ(store->GetState("po_chybe"), "ide");
  EXPECT_EQ(Ok(store->InsertCall(Hovor({.uid = "c", .ext = "100", .start = "2026-03-10T08:02:00Z"}))), true);
}

// A NULL in any cell reads as empty text or 0 and never fails the query.
TEST_F(Vkladanie, NullCellsReadAsEmptyAndZero) {
  SQL("INSERT INTO calls (start_time) VALUES ('2026-03-10T08:00:00Z')");
  CallFilter f;
  f.From = test::Kedy("2026-03-01T00:00:00Z");
  f.To = test::Kedy("2026-04-01T00:00:00Z");
  for (bool zoskupit : {false, true}) {
    f.Zoskupit = zoskupit;
    auto s = store->QueryCalls(f);
    ASSERT_FALSE(s.chyba) << s.chyba->text();
    ASSERT_EQ(s.hodnota.hovory.size(), 1u);
    EXPECT_EQ(s.hodnota.spolu, 1);
    const Call& c = s.hodnota.hovory[0];
    EXPECT_EQ(c.UniqueID + c.Ext + c.Src + c.Dst + c.Direction + c.Status + c.DstName + c.Operator + c.Trunk +
                  c.LinkedID + c.Zmazany + c.ZmazalKto,
              "");
    EXPECT_EQ(c.Duration + c.BillSec, 0);
    EXPECT_EQ(c.Cost, 0);
    EXPECT_EQ(c.Zaznamov, 1);
  }
  EXPECT_EQ(Ok(store->ListTrunks(test::Kedy("2026-01-01T00:00:00Z"))).size(), 0u);
  auto p = store->PrepisCisla(
      [](const std::string& smer, const std::string& trunk, const std::string& src, const std::string& dst) {
        EXPECT_EQ(smer + trunk + src + dst, "");
        return std::make_pair(src, dst);
      });
  EXPECT_EQ(Ok(p), 0);
}

TEST_F(Vkladanie, AStateKeyHoldsItsLastValue) {
  EXPECT_EQ(store->GetState("last_import"), "");
  ASSERT_TRUE(store->SetState("last_import", "2026-03-01T08:00:00+01:00"));
  ASSERT_TRUE(store->SetState("last_import", "2026-03-02T08:00:00+01:00"));
  EXPECT_EQ(store->GetState("last_import"), "2026-03-02T08:00:00+01:00");
  EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM state"), "1");
}

TEST_F(Vkladanie, AStateKeyThatCannotBeWrittenOrReadIsAnError) {
  ASSERT_TRUE(store->SetState("k", "1"));
  SQL("CREATE TRIGGER bez_zmeny BEFORE UPDATE ON state BEGIN SELECT RAISE(ABORT, 'zapis odmietnuty'); END;");
  auto z = store->SetState("k", "2");
  ASSERT_FALSE(z);
  EXPECT_NE(z.error().text().find("zapis odmietnuty"), std::string::npos) << z.error().text();
  EXPECT_EQ(store->GetState("k"), "1");  // reads still work

  SQL("ALTER TABLE state RENAME TO iny");
  auto c = store->GetState("k");
  ASSERT_FALSE(c);  // not the empty text of a key never set
  EXPECT_NE(c.error().text().find("state"), std::string::npos) << c.error().text();
  EXPECT_FALSE(store->SetState("k", "3"));
}

// Every task shares the one connection: writers and readers at once wait
// for each other and never see an error.
TEST_F(Vkladanie, ConcurrentTasksTakeTurnsOnTheOneConnection) {
  std::vector<std::thread> ulohy;
  std::atomic<int> chyby{0};
  for (int u = 0; u < 3; ++u) {
    ulohy.emplace_back([&, u] {
      for (int i = 0; i < 100; ++i) {
        auto r = store->InsertCall(
            Hovor({.uid = fmt::format("u{}-{}", u, i), .ext = "100", .start = "2026-03-10T08:00:00Z"}));
        if (!r || !*r) ++chyby;
      }
    });
  }
  ulohy.emplace_back([&] {
    for (int i = 0; i < 50; ++i) {
      CallFilter f;
      f.From = test::Kedy("2026-03-01T00:00:00Z");
      f.To = test::Kedy("2026-04-01T00:00:00Z");
      f.Zoskupit = i % 2 == 0;
      if (store->QueryCalls(f).chyba) ++chyby;
      EXPECT_TRUE(store->SetState("kolo", std::to_string(i)));
    }
  });
  for (auto& t : ulohy) t.join();
  EXPECT_EQ(chyby.load(), 0);
  EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls"), "300");
  EXPECT_EQ(store->GetState("kolo"), "49");
}

using Upravy = SkladTest;

// Three legs of one call (one in another month), a lone leg, and two legs
// whose linked IDs are empty (never joined).
class UpravyPrepojenych : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    Call a = Hovor({.uid = "a", .ext = "101", .start = "2026-03-10T08:00:00Z"});
    Call b = Hovor({.uid = "b", .ext = "102", .start = "2026-03-10T08:00:05Z"});
    Call c = Hovor({.uid = "c", .ext = "103", .start = "2026-02-27T08:00:00Z"});  // another period, same call
    a.LinkedID = b.LinkedID = c.LinkedID = "L1";
    Call d = Hovor({.uid = "d", .ext = "104", .start = "2026-03-11T08:00:00Z"});
    Call e = Hovor({.uid = "e", .ext = "105", .start = "2026-03-12T08:00:00Z"});
    Call f = Hovor({.uid = "f", .ext = "106", .start = "2026-03-12T09:00:00Z"});
    Vloz({a, b, c, d, e, f});
    filter.From = test::Kedy("2026-03-01T00:00:00Z");
    filter.To = test::Kedy("2026-04-01T00:00:00Z");
  }
  std::string Stav() {
    return Hodnota(
        "SELECT group_concat(unique_id || ':' || COALESCE(deleted_by,'-') || ':' || COALESCE(private,'-') || ':' || "
        "COALESCE(private_by,'-'), ' ') FROM (SELECT * FROM calls ORDER BY unique_id)");
  }
  CallFilter filter;
};

TEST_F(UpravyPrepojenych, DeletingAndRestoringSpreadToEveryLinkedLeg) {
  CallFilter f = filter;
  f.Ext = "101";
  f.Limit = 1;
  f.Offset = 5;  // paging plays no part in an edit
  auto z = store->ZmazHovory(f, "admin");
  ASSERT_TRUE(z.has_value()) << z.error().text();
  EXPECT_EQ(*z, 3);
  EXPECT_EQ(Stav(), "a:admin:0:- b:admin:0:- c:admin:0:- d:-:0:- e:-:0:- f:-:0:-");
  EXPECT_EQ(Hodnota("SELECT COUNT(DISTINCT deleted_at) FROM calls WHERE deleted_at IS NOT NULL"), "1");

  // The deleted legs are out of the default list, in the deleted one.
  auto s = store->QueryCalls(filter);
  EXPECT_EQ(Idcka(s), (std::vector<std::string>{"f", "e", "d"}));
  CallFilter zmazane = filter;
  zmazane.Zmazane = true;
  s = store->QueryCalls(zmazane);
  EXPECT_EQ(Idcka(s), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(s.hodnota.hovory[0].ZmazalKto, "admin");
  EXPECT_FALSE(s.hodnota.hovory[0].Zmazany.empty());

  CallFilter jeden = filter;
  jeden.Ext = "102";
  auto o = store->ObnovHovory(jeden);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(*o, 3);
  EXPECT_EQ(Stav(), "a:-:0:- b:-:0:- c:-:0:- d:-:0:- e:-:0:- f:-:0:-");
}

TEST_F(UpravyPrepojenych, ALegWithoutALinkIsChangedAlone) {
  for (const char* ext : {"104", "105"}) {
    CallFilter f = filter;
    f.Ext = ext;
    auto z = store->ZmazHovory(f, "uctovnik");
    ASSERT_TRUE(z.has_value());
    EXPECT_EQ(*z, 1) << ext;
  }
  EXPECT_EQ(Stav(), "a:-:0:- b:-:0:- c:-:0:- d:uctovnik:0:- e:uctovnik:0:- f:-:0:-");
}

TEST_F(UpravyPrepojenych, MarkingPrivateOrWorkRecordsTheUser) {
  CallFilter f = filter;
  f.Ext = "102";
  EXPECT_EQ(Ok(store->OznacSukromne(f, "jana", true)), 3);
  EXPECT_EQ(Stav(), "a:-:1:jana b:-:1:jana c:-:1:jana d:-:0:- e:-:0:- f:-:0:-");
  CallFilter sukromne = filter;
  sukromne.Sukromne = "1";
  EXPECT_EQ(Idcka(store->QueryCalls(sukromne)), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Ok(store->OznacSukromne(f, "peter", false)), 3);
  EXPECT_EQ(Stav(), "a:-:0:peter b:-:0:peter c:-:0:peter d:-:0:- e:-:0:- f:-:0:-");

  // A soft-deleted leg is marked only when the filter asks for deleted legs.
  CallFilter d = filter;
  d.Ext = "104";
  ASSERT_EQ(Ok(store->ZmazHovory(d, "admin")), 1);
  EXPECT_EQ(Ok(store->OznacSukromne(d, "jana", true)), 0);
  d.Zmazane = true;
  EXPECT_EQ(Ok(store->OznacSukromne(d, "jana", true)), 1);
  EXPECT_EQ(Hodnota("SELECT private FROM calls WHERE unique_id = 'd'"), "1");
}

TEST_F(UpravyPrepojenych, FilterValuesAreBoundNotPastedIntoTheStatement) {
  CallFilter f = filter;
  f.Ext = "x' OR '1'='1";
  f.Search = "'; DELETE FROM calls; --";
  EXPECT_EQ(Ok(store->ZmazHovory(f, "admin'); DROP TABLE calls; --")), 0);
  EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls WHERE deleted_at IS NULL"), "6");
  auto s = store->QueryCalls(f);
  EXPECT_FALSE(s.chyba);
  EXPECT_EQ(s.hodnota.spolu, 0);
}

TEST_F(Upravy, RewritingNumbersChangesOnlyTheChangedLegsDeletedOnesIncluded) {
  Call in = Hovor({.uid = "in", .ext = "100", .start = "2026-03-10T08:00:00Z"});
  in.Direction = "in";
  in.Src = "421903111222";
  in.Dst = "100";
  in.Trunk = "";
  Call out = Hovor({.uid = "out", .ext = "100", .start = "2026-03-10T09:00:00Z", .trunk = "O2"});
  out.Dst = "00421903333444";
  Call ine = Hovor({.uid = "ine", .ext = "100", .start = "2026-03-10T10:00:00Z", .trunk = "O2"});
  ine.Direction = "internal";
  Vloz({in, out, ine});
  SQL("UPDATE calls SET trunk = NULL, deleted_at = '2026-03-11T00:00:00Z' WHERE unique_id = 'in'");
  std::vector<std::string> videne;
  auto r = store->PrepisCisla(
      [&](const std::string& smer, const std::string& trunk, const std::string& src, const std::string& dst) {
        videne.push_back(smer + "/" + trunk);
        if (smer == "in") return std::make_pair("0" + src.substr(3), dst);
        if (smer == "out") return std::make_pair(src, "0" + dst.substr(5));
        return std::make_pair(src, dst);
      });
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(*r, 2);
  EXPECT_EQ(videne, (std::vector<std::string>{"in/", "out/O2", "internal/O2"}));
  EXPECT_EQ(Hodnota("SELECT group_concat(unique_id || ' ' || src || ' ' || dst, ', ') FROM calls"),
            "in 0903111222 100, out 100 0903333444, ine 100 0903123456");
  EXPECT_EQ(Ok(store->PrepisCisla([](const std::string&, const std::string&, const std::string& s,
                                     const std::string& d) { return std::make_pair(s, d); })),
            0);
}

using Retencia = SkladTest;

TEST_F(Retencia, TheCutOffLiesTheGivenCalendarMonthsBack) {
  struct Pripad {
    int mesiace;
    const char* teraz;
    const char* hranica;  // local time; "" for none
  };
  const Pripad pripady[] = {
      {0, "2026-03-31T10:00:00+02:00", ""},
      {-2, "2026-03-31T10:00:00+02:00", ""},
      {1, "2026-03-31T10:00:00+02:00", "2026-03-03T10:00:00+01:00"},
      {1, "2024-03-31T10:00:00+02:00", "2024-03-02T10:00:00+01:00"},
      {3, "2026-05-31T10:00:00+02:00", "2026-03-03T10:00:00+01:00"},
      {12, "2026-06-15T12:00:00+02:00", "2025-06-15T12:00:00+02:00"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(std::to_string(p.mesiace) + " " + p.teraz);
    auto v = store->ZmazStareHovory(p.mesiace, test::Kedy(p.teraz));
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->zmazanych, 0);
    if (*p.hranica == 0) {
      EXPECT_TRUE(v->hranica.JeNula());
    } else {
      EXPECT_EQ(FormatujRFC3339(v->hranica), p.hranica);
    }
  }
}

TEST_F(Retencia, OlderLegsAreDeletedSoftDeletedOnesIncludedAndTheFileCompacted) {
  std::vector<Call> stare;
  for (int i = 0; i < 400; ++i) {
    Call c = Hovor({.uid = "stary-" + std::to_string(i), .ext = "100", .start = "2026-01-15T08:00:00Z"});
    c.DstName = std::string(200, 'x');
    stare.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(stare).chyba);
  Vloz({Hovor({.uid = "hranica", .ext = "100", .start = "2026-02-28T09:00:00Z"}),
        Hovor({.uid = "tesne-pred", .ext = "100", .start = "2026-02-28T08:59:59Z"})});
  SQL("UPDATE calls SET deleted_at = '2026-02-01T00:00:00Z' WHERE unique_id = 'stary-0'");
  ASSERT_TRUE(
      store->ZapisAudit({0, test::Kedy("2025-01-01T00:00:00Z"), "admin", "127.0.0.1", "skuska", "stary zaznam"}));

  auto v = store->ZmazStareHovory(1, test::Kedy("2026-03-28T10:00:00+01:00"));
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->zmazanych, 401);
  EXPECT_EQ(FormatujRFC3339(v->hranica), "2026-02-28T10:00:00+01:00");
  EXPECT_EQ(Hodnota("SELECT group_concat(unique_id) FROM calls"), "hranica");
  EXPECT_EQ(Hodnota("PRAGMA freelist_count"), "0");  // compacted
  EXPECT_EQ(Ok(store->AuditZaznamy(10)).size(), 1u);
}

TEST_F(Retencia, WithNothingDeletedTheFileIsNotCompacted) {
  std::vector<Call> hovory;
  for (int i = 0; i < 400; ++i) {
    Call c = Hovor({.uid = "h-" + std::to_string(i), .ext = "100", .start = "2026-03-15T08:00:00Z"});
    c.DstName = std::string(200, 'x');
    hovory.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(hovory).chyba);
  SQL("DELETE FROM calls WHERE unique_id <> 'h-0'");
  std::string volne = Hodnota("PRAGMA freelist_count");
  ASSERT_NE(volne, "0");
  auto v = store->ZmazStareHovory(1, test::Kedy("2026-03-28T10:00:00+01:00"));
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->zmazanych, 0);
  EXPECT_EQ(Hodnota("PRAGMA freelist_count"), volne);
}

using Trunky = SkladTest;

TEST_F(Trunky, TrunkStatisticsListsAndTheirOrder) {
  Call o1 = Hovor({.uid = "o1", .ext = "100", .start = "2026-03-10T08:00:00Z"});
  o1.Trunk = "a-linka";
  Call o2 = Hovor({.uid = "o2", .ext = "100", .start = "2026-03-12T08:00:00Z"});
  o2.Trunk = "a-linka";
  Call i1 = Hovor({.uid = "i1", .ext = "100", .start = "2026-03-11T08:00:00Z"});
  i1.Trunk = "a-linka";
  i1.Direction = "in";
  Call n1 = Hovor({.uid = "n1", .ext = "100", .start = "2026-03-13T08:00:00Z"});
  n1.Trunk = "a-linka";
  n1.Direction = "internal";
  Call b1 = Hovor({.uid = "b1", .ext = "200", .start = "2026-03-09T08:00:00Z"});
  b1.Trunk = "B-linka";
  Call bez = Hovor({.uid = "bez", .ext = "300", .start = "2026-03-14T08:00:00Z"});
  bez.Trunk = "";
  Call zmazany = Hovor({.uid = "zm", .ext = "400", .start = "2026-03-15T08:00:00Z"});
  zmazany.Trunk = "Z-linka";
  Call stary = Hovor({.uid = "stary", .ext = "500", .start = "2026-01-15T08:00:00Z"});
  stary.Trunk = "S-linka";
  Vloz({o1, o2, i1, n1, b1, bez, zmazany, stary});
  SQL("UPDATE calls SET deleted_at = '2026-03-16T00:00:00Z' WHERE unique_id = 'zm';"
      "INSERT INTO calls (unique_id, trunk, direction, start_time, ext) VALUES ('nul', NULL, 'out', "
      "'2026-03-16T00:00:00Z', '');");

  auto trunky = store->ListTrunks(test::Kedy("2026-03-01T00:00:00+01:00"));
  ASSERT_TRUE(trunky) << trunky.error().text();
  const auto& z = *trunky;
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[0].Name, "B-linka");  // bytewise: capitals first
  EXPECT_EQ(z[0].Out, 1);
  EXPECT_EQ(z[1].Name, "a-linka");
  EXPECT_EQ(z[1].Out, 2);
  EXPECT_EQ(z[1].In, 1);
  EXPECT_EQ(FormatujRFC3339(z[1].LastSeen), "2026-03-13T08:00:00Z");  // kept in UTC

  EXPECT_EQ(store->Trunks(), (std::vector<std::string>{"B-linka", "S-linka", "Z-linka", "a-linka"}));
  EXPECT_EQ(store->Extensions(), (std::vector<std::string>{"100", "200", "300", "500"}));
  // A read that fails gives empty lists.
  SQL("DROP TABLE calls;");
  EXPECT_TRUE(store->Trunks().empty());
  EXPECT_TRUE(store->Extensions().empty());
}

using Audit = SkladTest;

TEST_F(Audit, EntriesAreWrittenAndReadNewestFirst) {
  Cas pred = Cas::Teraz();
  ASSERT_TRUE(store->ZapisAudit({99, Cas(), "admin", "10.0.0.5", "sukromie", "maskovanie zapnute"}));
  for (int i = 0; i < 59; ++i) {
    ASSERT_TRUE(store->ZapisAudit({0, test::Kedy("2026-03-01T08:00:00Z"), "", "", "c", std::to_string(i)}));
  }
  SQL("UPDATE audit SET kedy = 'vcera' WHERE detail = '58'");
  auto zoznam = store->AuditZaznamy(0);
  ASSERT_TRUE(zoznam) << zoznam.error().text();
  const auto& z = *zoznam;
  ASSERT_EQ(z.size(), 50u);
  EXPECT_EQ(z[0].Detail, "58");
  EXPECT_TRUE(z[0].Kedy.JeNula());
  EXPECT_EQ(z[1].Detail, "57");
  EXPECT_EQ(FormatujRFC3339(z[1].Kedy), "2026-03-01T09:00:00+01:00");

  auto vsetky = Ok(store->AuditZaznamy(100));
  ASSERT_EQ(vsetky.size(), 60u);
  const AuditZaznam& prvy = vsetky.back();
  EXPECT_EQ(prvy.ID, 1);
  EXPECT_GE(prvy.Kedy.Unix(), pred.Unix());
  EXPECT_LE(prvy.Kedy.Unix(), Cas::Teraz().Unix());
  nlohmann::ordered_json j = prvy;
  j["kedy"] = "x";
  EXPECT_EQ(j.dump(),
            R"({"id":1,"kedy":"x","kto":"admin","ip":"10.0.0.5","co":"sukromie","detail":"maskovanie zapnute"})");
}

TEST(CasDatabazy, ZeroIsStoredAsNullAndAnUnreadableTextReadsAsZero) {
  EXPECT_FALSE(casDoDB(Cas()).has_value());
  EXPECT_EQ(casDoDB(test::Kedy("2026-03-01T09:15:00+01:00")), std::optional<std::string>("2026-03-01T08:15:00Z"));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(HodnotaCasu(Cas())));
  for (auto s : {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("vcera")}) {
    EXPECT_TRUE(casZDB(s).JeNula());
  }
  Cas c = casZDB(std::string("2026-07-01T08:15:00Z"));
  EXPECT_EQ(FormatujRFC3339(c), "2026-07-01T10:15:00+02:00");
}

}  // namespace
}  // namespace brevlin::test
