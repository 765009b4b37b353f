// The larger cache and the later log copy of a large batch, and the
// connection's own settings again once it is written.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "hovory.h"
#include "store/cache_davky.h"

namespace brevlin::test {
namespace {

// One setting of a connection as its PRAGMA reads it.
std::string Pragma(Spojenie& db, const char* meno) {
  auto p = db.Priprav(std::string("PRAGMA ") + meno);
  if (!p) return "chyba: " + p.error().text();
  auto k = p->Krok();
  return k && *k ? p->Text(0) : "chyba";
}

class CacheVelkejDavky : public SkladTest {
protected:
  // The cache size and the pages of the log before it is copied.
  std::pair<std::string, std::string> Nastavenia() {
    return store->Pouzi(
        [](Spojenie& db) { return std::pair(Pragma(db, "cache_size"), Pragma(db, "wal_autocheckpoint")); });
  }
};

TEST_F(CacheVelkejDavky, ALargeBatchRaisesTheSettingsOnlyWhileItIsWritten) {
  const auto vlastne = Nastavenia();
  struct Pripad {
    const char* nazov;
    const char* predtym;  // run on the connection first; empty: its defaults
    std::size_t nohy;
    std::pair<std::string, std::string> pocas;
  };
  const std::string cache = std::to_string(-kCacheVelkejDavkyKiB), log = std::to_string(kStranLoguVelkejDavky);
  for (const Pripad& p : {
           Pripad{"a small batch", "", kNohyVelkejDavky - 1, vlastne},
           Pripad{"a large batch", "", kNohyVelkejDavky, {cache, log}},
           Pripad{"a larger cache of the connection's own stays",
                  "PRAGMA cache_size=-65536",
                  kNohyVelkejDavky,
                  {"-65536", log}},
           Pripad{"a cache in pages is raised as well", "PRAGMA cache_size=100", kNohyVelkejDavky, {cache, log}},
           Pripad{"a log of its own that is longer stays",
                  "PRAGMA wal_autocheckpoint=20000",
                  kNohyVelkejDavky,
                  {cache, "20000"}},
       }) {
    SCOPED_TRACE(p.nazov);
    SQL(fmt::format("PRAGMA cache_size={}; PRAGMA wal_autocheckpoint={}", vlastne.first, vlastne.second));
    if (*p.predtym != '\0') SQL(p.predtym);
    const auto pred = Nastavenia();
    store->Pouzi([&](Spojenie& db) {
      CacheDavky c(db, p.nohy);
      EXPECT_EQ(Pragma(db, "cache_size"), p.pocas.first);
      EXPECT_EQ(Pragma(db, "wal_autocheckpoint"), p.pocas.second);
      return 0;
    });
    EXPECT_EQ(Nastavenia(), pred);
  }
}

TEST_F(CacheVelkejDavky, AnImportBatchIsStoredWholeAndLeavesTheConnectionAsItWas) {
  const auto vlastne = Nastavenia();
  std::vector<Call> v;
  for (int i = 0; i < 1500; ++i) {
    v.push_back(
        Hovor({.uid = "d" + std::to_string(i),
               .ext = std::to_string(100 + i % 50),
               .start = fmt::format("2026-03-10T{:02d}:{:02d}:{:02d}+01:00", 8 + i / 3600, i / 60 % 60, i % 60)}));
  }
  VysledokVkladania r = store->InsertCalls(v);
  ASSERT_FALSE(r.chyba) << r.chyba->text();
  EXPECT_EQ(r.hodnota.vlozenych, 1500);
  EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls"), "1500");
  EXPECT_EQ(Nastavenia(), vlastne);
}

}  // namespace
}  // namespace brevlin::test
