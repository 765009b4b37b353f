// The store's marks of changed calls: which writes move the mark of which
// range. A mark that stays while a range's calls changed would let a kept
// answer go stale, so every kind of write is a row of the table; reads, and
// the import's writes of other days, must leave a range's mark alone, or
// nothing could be kept while calls come in.
#include <sqlite3.h>

#include <functional>

#include "hovory.h"

namespace brevlin::test {
namespace {

class Zmeny : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    Vloz({Hovor({.uid = "feb", .ext = "100", .start = "2026-02-10T10:00:00+01:00", .cost = 1}),
          Hovor({.uid = "mar", .ext = "101", .start = "2026-03-10T10:00:00+01:00", .cost = 2}),
          Hovor({.uid = "apr", .ext = "102", .start = "2026-04-10T10:00:00+02:00", .cost = 3})});
  }
  std::uint64_t Znacka(const char* od, const char* po) { return Ok(store->ZnackaZmien(Kedy(od), Kedy(po))); }
  std::uint64_t Februar() { return Znacka("2026-02-01T00:00:00+01:00", "2026-03-01T00:00:00+01:00"); }
  std::uint64_t Marec() { return Znacka("2026-03-01T00:00:00+01:00", "2026-04-01T00:00:00+02:00"); }
  CallFilter Jeden(const std::string& uid) {
    CallFilter f;
    f.From = Kedy("2026-01-01T00:00:00Z");
    f.To = Kedy("2027-01-01T00:00:00Z");
    f.IDs = {std::stoll(Hodnota("SELECT id FROM calls WHERE unique_id = '" + uid + "'"))};
    return f;
  }
};

// The import, which writes every few seconds, moves the marks of the days
// it writes; any other write moves every mark.
TEST_F(Zmeny, AnImportMovesItsOwnRangeOnlyAndAnyOtherWriteEveryRange) {
  struct Pripad {
    const char* co;
    std::function<void()> zapis;
    bool februar, marec;  // whether each mark moves
  } pripady[] = {
      {"a read", [&] { (void)store->QueryCalls(Jeden("mar")); }, false, false},
      {"a new leg in March", [&] { Vloz({Hovor({.uid = "mar2", .start = "2026-03-20T10:00:00+01:00", .cost = 1})}); },
       false, true},
      {"a batch of new legs in February",
       [&] {
         ASSERT_FALSE(store
                          ->InsertCalls(std::vector<Call>{
                              Hovor({.uid = "feb2", .start = "2026-02-11T10:00:00+01:00"}),
                              Hovor({.uid = "feb3", .start = "2026-02-12T10:00:00+01:00", .linked_id = "F"})})
                          .chyba);
       },
       true, false},
      // Marks are kept per UTC day: 28 February in UTC ends February's
      // range and begins March's.
      {"a leg of the UTC day the two ranges share",
       [&] { Vloz({Hovor({.uid = "feb4", .start = "2026-02-28T23:59:59+01:00"})}); }, true, true},
      {"a known unique id again", [&] { (void)store->InsertCall(Hovor({.uid = "mar", .cost = 9})); }, false, false},
      {"a known leg given its linked id", [&] { (void)store->InsertCall(Hovor({.uid = "feb", .linked_id = "G"})); },
       true, false},
      {"a leg deleted", [&] { ASSERT_EQ(Ok(store->ZmazHovory(Jeden("feb"), "admin")), 1); }, true, true},
      {"a leg restored", [&] { ASSERT_EQ(Ok(store->ObnovHovory(Jeden("feb"))), 1); }, true, true},
      {"a leg marked private", [&] { ASSERT_EQ(Ok(store->OznacSukromne(Jeden("mar"), "admin", true)), 1); }, true,
       true},
      {"an April leg deleted by a statement of another subsystem",
       [&] { SQL("DELETE FROM calls WHERE unique_id = 'apr'"); }, true, true},
      {"a state key", [&] { ASSERT_TRUE(store->SetState("last_import", "x").has_value()); }, false, false},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.co);
    const std::uint64_t f = Februar(), m = Marec();
    p.zapis();
    EXPECT_EQ(Februar() != f, p.februar);
    EXPECT_EQ(Marec() != m, p.marec);
  }
  EXPECT_EQ(Hodnota("SELECT linked_id FROM calls WHERE unique_id = 'feb'"), "G");
}

TEST_F(Zmeny, ACommitOfAnotherConnectionMovesEveryMark) {
  const std::uint64_t f = Februar(), m = Marec();
  EXPECT_EQ(Februar(), f);
  sqlite3* ine = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir / "brevlin.db").c_str(), &ine, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(ine, "PRAGMA busy_timeout=5000; UPDATE state SET value = value", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // A statement that changed nothing leaves the file's version alone.
  EXPECT_EQ(Februar(), f);
  ASSERT_EQ(sqlite3_exec(ine, "UPDATE calls SET cost = 7 WHERE unique_id = 'apr'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(ine);
  EXPECT_NE(Februar(), f);
  EXPECT_NE(Marec(), m);
}

TEST_F(Zmeny, AnUnboundedRangeSeesEveryDayAndANewConnectionForgetsNothing) {
  const std::uint64_t vsetko = Ok(store->ZnackaZmien(Cas(), Cas()));
  const std::uint64_t odMarca = Ok(store->ZnackaZmien(Kedy("2026-03-01T00:00:00+01:00"), Cas()));
  Vloz({Hovor({.uid = "buduci", .start = "2027-01-05T10:00:00+01:00"})});
  EXPECT_NE(Ok(store->ZnackaZmien(Cas(), Cas())), vsetko);
  EXPECT_NE(Ok(store->ZnackaZmien(Kedy("2026-03-01T00:00:00+01:00"), Cas())), odMarca);
  // Marks of another store are never those of the earlier one.
  const std::uint64_t f = Februar();
  ASSERT_TRUE(store->Close().has_value());
  store.reset();
  auto s = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(s.has_value()) << s.error().text();
  store = std::move(*s);
  EXPECT_NE(Februar(), f);
}

}  // namespace
}  // namespace brevlin::test
