// The statements Spojenie::Cislo keeps prepared: a kept read sees every
// change made since its last run, a statement that writes is never kept
// (the store's write guard sees a statement only as it is prepared, so a
// kept write would change calls unseen by the change marks), and a store
// with kept statements still closes.
#include "store/sqlite.h"

#include "hovory.h"

namespace brevlin::test {
namespace {

class KeptStatements : public SkladTest {
protected:
  std::int64_t Cislo(const std::string& sql) {
    return store->Pouzi([&](Spojenie& db) {
      auto n = db.Cislo(sql);
      EXPECT_TRUE(n.has_value()) << sql << ": " << n.error().text();
      return n.value_or(-1);
    });
  }
  std::uint64_t Znacka() { return Ok(store->ZnackaZmien(Cas(), Cas())); }
};

TEST_F(KeptStatements, AKeptReadSeesEveryChangeAndAWriteIsSeenByTheGuardEachTime) {
  const std::string pocet = "SELECT count(*) FROM calls WHERE cost > 0";
  EXPECT_EQ(Cislo(pocet), 0);
  Vloz({Hovor({.uid = "a", .ext = "100", .start = "2026-03-10T10:00:00+01:00", .cost = 1})});
  EXPECT_EQ(Cislo(pocet), 1);
  Vloz({Hovor({.uid = "b", .ext = "101", .start = "2026-03-11T10:00:00+01:00", .cost = 2})});
  EXPECT_EQ(Cislo(pocet), 2);
  // With values bound: the kept statement is bound anew at every run.
  EXPECT_EQ(store->Pouzi([](Spojenie& db) { return db.Cislo("SELECT count(*) FROM calls WHERE cost > ?", {1.5}); })
                .value_or(-1),
            1);
  EXPECT_EQ(store->Pouzi([](Spojenie& db) { return db.Cislo("SELECT count(*) FROM calls WHERE cost > ?", {0.5}); })
                .value_or(-1),
            2);

  // The same write twice: each run moves the mark.
  const std::string zapis = "UPDATE calls SET cost = cost + 1 WHERE unique_id = 'a'";
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t pred = Znacka();
    EXPECT_EQ(Cislo(zapis), 0);
    EXPECT_NE(Znacka(), pred) << "run " << i;
  }
  EXPECT_EQ(Hodnota("SELECT cost FROM calls WHERE unique_id = 'a'"), "3.0");

  // A read kept in the middle of its rows would keep the file busy: the
  // statement is reset after its one row, and the store closes.
  EXPECT_EQ(Cislo("SELECT id FROM calls ORDER BY id"), 1);
  ASSERT_TRUE(store->Close().has_value());
}

}  // namespace
}  // namespace brevlin::test
