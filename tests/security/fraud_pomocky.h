#pragma once
// Helpers of the fraud tests: a real store with the fraud tables, outgoing
// calls at local times, and raw SQL for the cases that need the database in
// a state the program never makes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hovor.h"
#include "pomocky.h"
#include "security/fraud_store.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace brevlin::test {

// A local time, to the second.
inline Cas L(int rok, int mesiac, int den, int hodina, int minuta = 0, int sekunda = 0) {
  return Cas::ZLokalnehoDatumu({rok, mesiac, den, hodina, minuta, sekunda});
}

class FraudStore {
public:
  FraudStore() {
    auto s = OpenStore(dir_ / "brevlin.db", pripravFraudSchemu);
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    if (s) store_ = std::move(*s);
  }
  Store& operator*() { return *store_; }
  Store* operator->() { return store_.get(); }
  const std::string& priecinok() const { return dir_.cesta(); }
  std::string cesta() const { return dir_ / "brevlin.db"; }

  // Runs a script of statements; the test fails when it does not.
  void Sql(const std::string& skript) {
    auto r = store_->Pouzi([&](Spojenie& db) { return db.Skript(skript); });
    EXPECT_TRUE(r) << skript << ": " << (r ? "" : r.error().text());
  }
  // The first column of the first row as text; "" when none.
  std::string Hodnota(const std::string& dotaz) {
    return store_->Pouzi([&](Spojenie& db) -> std::string {
      auto p = db.Priprav(dotaz);
      if (!p) return "chyba: " + p.error().text();
      auto k = p->Krok();
      if (!k) return "chyba: " + k.error().text();
      return *k ? p->Text(0) : std::string();
    });
  }
  void Vloz(const std::vector<Call>& hovory) {
    auto r = store_->InsertCalls(hovory);
    EXPECT_FALSE(r.chyba) << r.chyba->text();
    EXPECT_EQ(r.hodnota.spracovanych, hovory.size());
  }

private:
  DocasnyPriecinok dir_;
  std::unique_ptr<Store> store_;
};

// An outgoing call; each gets its own unique ID.
inline Call Odchadzajuci(const std::string& ext, const std::string& dst, const Cas& start, double cena = 0,
                         std::int64_t trvanie = 60, std::int64_t billsec = -1) {
  static int poradie = 0;
  return Hovor({.uid = "test:" + std::to_string(++poradie),
                .ext = ext,
                .start = start,
                .billsec = billsec < 0 ? trvanie : billsec,
                .duration = trvanie,
                .cost = cena,
                .trunk = "O2",
                .dst = dst});
}

}  // namespace brevlin::test
