// The cost of a month from the store's money totals is the allocation of
// all its calls to the last ten-thousandth, and the totals are the sums of
// the legs' prices, after every kind of write.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <random>
#include <span>

#include <fmt/format.h>

#include "billing/cena_mesiaca.h"
#include "billing/fakturacia.h"
#include "billing/suma_cien.h"
#include "fakturacia_pomocky.h"
#include "pomocky.h"

using namespace brevlin;
using brevlin::test::Adresar;
using brevlin::test::Hovor;
using brevlin::test::Kedy;

namespace {

const char* const kOd = "2026-03-09T00:00:00+01:00";
const char* const kPo = "2026-03-13T00:00:00+01:00";

// Four days: calls of their own and linked calls of one to four legs, some
// of whose legs ring an hour or two later, priced outgoing legs with four
// decimals on two trunks, legs without an extension, private legs.
std::vector<Call> Dni(int seed, const std::string& predpona) {
  std::mt19937 rng(seed);
  auto medzi = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const Cas od = Kedy(kOd);
  std::vector<Call> v;
  const char* smery[] = {"in", "out", "internal"};
  for (int i = 0; i < 1200; ++i) {
    const std::int64_t start = od.Unix() + 30 * medzi(0, 4 * 24 * 120 - 1);
    const int nohy = medzi(0, 2) == 0 ? 1 : medzi(1, 4);
    const std::string linked = nohy == 1 && medzi(0, 1) == 0 ? "" : fmt::format("{}L{}", predpona, i);
    for (int n = 0; n < nohy; ++n) {
      const bool neskor = n > 0 && medzi(0, 9) == 0;
      const std::int64_t kedy = start + (neskor ? 3600 * medzi(1, 2) : 30 * medzi(0, 1));
      const bool prijaty = medzi(0, 3) != 0;
      const std::string smer = smery[medzi(0, 2)];
      v.push_back(Hovor({.uid = fmt::format("{}u{}-{}", predpona, i, n),
                         .ext = medzi(0, 15) == 0 ? "" : std::to_string(101 + medzi(0, 9)),
                         .start = Cas::ZUnix(kedy, 0),
                         .billsec = prijaty ? medzi(1, 400) : 0,
                         .cost = prijaty && smer == "out" ? medzi(1, 90000) / 10000.0 : 0,
                         .trunk = medzi(0, 1) ? "A" : "B",
                         .direction = smer,
                         .status = prijaty ? "ANSWERED" : "NO ANSWER",
                         .sukromny = medzi(0, 19) == 0,
                         .linked_id = linked}));
    }
  }
  return v;
}

class CenaMesiacaTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s) << s.error().text();
    store = std::move(*s);
  }

  // The month's net as the allocation of every call gives it.
  double Vsetky(const Config& cfg) {
    ZberRozuctovania z(cfg, *names);
    CallFilter f;
    f.From = Kedy(kOd);
    f.To = Kedy(kPo);
    f.Zoskupit = true;
    const CastRozuctovania cast{f.From, f.To, true, false, &z};
    EXPECT_TRUE(store->Rozuctuj(f, {&cast, 1}));
    return z.Vysledok().Zaklad;
  }

  // The kept sum of [od, po) against the legs' prices added one by one.
  void PorovnajSucty(const std::string& kedy) {
    for (auto [od, po] : {std::pair(kOd, kPo), std::pair("2026-03-10T07:00:00+01:00", "2026-03-11T15:00:00+01:00"),
                          std::pair("2026-03-12T23:00:00+01:00", kPo)}) {
      CallFilter f;
      f.From = Kedy(od);
      f.To = Kedy(po);
      f.Limit = 1'000'000;
      SumaCien nohy;
      for (const Call& c : store->QueryCalls(f).hodnota.hovory) nohy.Pridaj(c.Cost);
      auto kept = store->SucetCien(f.From, f.To);
      ASSERT_TRUE(kept) << kept.error().text();
      // A linked call may cross the start: then there is no answer.
      if (*kept) {
        EXPECT_EQ(**kept, nohy.Desatinotisiciny()) << kedy << ": " << od;
      }
    }
  }

  // Every configuration's month from the totals against all its calls.
  void Porovnaj(const std::string& kedy) {
    PorovnajSucty(kedy);
    const ZuctovacieObdobie o{Kedy(kOd), Kedy(kPo)};
    for (int minut : {0, 120, 600, 100000}) {
      Config cfg;
      cfg.RoundDecimals = 2;
      cfg.VATRate = 20;
      cfg.Trunks["A"].FreeMinutes = minut;
      cfg.Trunks["A"].MonthlyFee = 10;
      cfg.Trunks["B"].FreeMinutes = minut / 3;
      auto c = CenaMesiaca(*store, cfg, *names, o);
      ASSERT_TRUE(c) << c.error().text();
      ASSERT_TRUE(c->has_value()) << kedy;
      EXPECT_EQ(**c, Vsetky(cfg)) << kedy << ", " << minut << " free minutes";
    }
    Config kazdy;
    kazdy.RoundEachCall = true;
    auto c = CenaMesiaca(*store, kazdy, *names, o);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->has_value()) << "each call rounded on its own";
  }

  void ZvonkuSQL(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "brevlin.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  brevlin::test::DocasnyPriecinok dir;
  std::unique_ptr<Store> store;
  Adresar names{{{.Ext = "101", .Name = "Horná", .Skupina = "Predaj", .Limit = 5}}};
};

TEST_F(CenaMesiacaTest, TheMonthFromTheTotalsIsTheAllocationOfAllItsCallsAfterEveryWrite) {
  const std::vector<Call> prve = Dni(4711, "a"), druhe = Dni(815, "b");
  const std::span<const Call> vsetky(prve);
  // Batches that split the legs of linked calls.
  for (std::size_t i = 0; i < vsetky.size(); i += 700) {
    ASSERT_FALSE(store->InsertCalls(vsetky.subspan(i, std::min<std::size_t>(700, vsetky.size() - i))).chyba);
  }
  // The fixture has what the totals must get right: pools spent inside the
  // range, and a boundary the totals answer from.
  int hranic = 0;
  for (int h = 1; h < 96; ++h) {
    auto s = store->SucetCien(Kedy(kOd).PridajSekundy(3600 * h), Kedy(kPo));
    ASSERT_TRUE(s);
    hranic += s->has_value() ? 1 : 0;
  }
  EXPECT_GT(hranic, 10);
  Porovnaj("after inserts");

  for (const Call& c : std::span(druhe).subspan(0, 40)) ASSERT_TRUE(store->InsertCall(c));
  ASSERT_FALSE(store->InsertCalls(std::span(druhe).subspan(40)).chyba);
  Porovnaj("after single inserts and another batch");

  CallFilter zmaz;
  zmaz.From = Kedy("2026-03-09T08:00:00+01:00");
  zmaz.To = Kedy("2026-03-10T09:00:00+01:00");
  zmaz.Trunk = "A";
  ASSERT_TRUE(store->ZmazHovory(zmaz, "test"));
  CallFilter sukromne = zmaz;
  sukromne.Trunk = "B";
  ASSERT_TRUE(store->OznacSukromne(sukromne, "test", true));
  Porovnaj("after deleting and marking");

  ZvonkuSQL(
      "UPDATE calls SET cost = cost + 0.0105 WHERE id % 7 = 0 AND cost > 0; DELETE FROM calls WHERE id % 11 = 0;"
      "UPDATE calls SET deleted_at = NULL WHERE id % 3 = 0");
  Porovnaj("after another connection's writes");

  auto z = store->ZmazStareHovory(1, Kedy("2026-04-10T12:00:30+02:00"));
  ASSERT_TRUE(z) << z.error().text();
  EXPECT_GT(z->zmazanych, 0);
  Porovnaj("after retention cut through the range");

  // A price of more than four decimals: the month is read leg by leg, the
  // same figure.
  ZvonkuSQL("UPDATE calls SET cost = cost + 1.25 WHERE id IN (SELECT id FROM calls WHERE cost > 0 LIMIT 9)");
  Porovnaj("after another connection changed prices alone");
  ZvonkuSQL("UPDATE calls SET cost = 0.123456 WHERE id = (SELECT MAX(id) FROM calls WHERE cost > 0)");
  Porovnaj("with a price of six decimals");
  store.reset();
  auto s = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(s) << s.error().text();
  store = std::move(*s);
  Porovnaj("after a reopen");
}

// An upgraded file (its calls stored before the money totals) has them
// counted at its first opening.
TEST_F(CenaMesiacaTest, AFileWithoutTheMoneyTotalsHasThemCountedWhenOpened) {
  ASSERT_FALSE(store->InsertCalls(Dni(99, "c")).chyba);
  store.reset();
  ZvonkuSQL("DROP TABLE calls_ceny");
  // The earlier update trigger, which a change of cost alone did not fire.
  ZvonkuSQL(
      "DROP TRIGGER calls_zmenene_uprava; CREATE TRIGGER calls_zmenene_uprava AFTER UPDATE OF id, start_time, "
      "direction, trunk, deleted_at, private, linked_id, ext ON calls BEGIN INSERT OR IGNORE INTO calls_zmenene "
      "(hodina, linked_id) VALUES ('', ''); END;");
  {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s) << s.error().text();
  }
  ZvonkuSQL("UPDATE calls SET cost = cost + 2.5 WHERE cost > 0 AND id % 5 = 0");
  auto s = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(s) << s.error().text();
  store = std::move(*s);
  Porovnaj("after the upgrade");
}

}  // namespace
