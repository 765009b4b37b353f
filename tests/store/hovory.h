#pragma once
// Helpers of the store tests: a store in a temporary folder and short ways
// to write call legs and times.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "hovor.h"
#include "pomocky.h"
#include "store/store.h"

namespace brevlin::test {

// The value of a result; the test fails, naming the error, when there is none.
template <class T> T Ok(const Vysledok<T>& v) {
  EXPECT_TRUE(v.has_value()) << (v ? std::string() : v.error().text());
  return v ? *v : T{};
}

// March 2026 in local time, a month with the spring change of the clocks.
inline CallFilter FilterMarca() {
  CallFilter f;
  f.From = Kedy("2026-03-01T00:00:00+01:00");
  f.To = Kedy("2026-04-01T00:00:00+02:00");
  return f;
}

class SkladTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
  }

  void Vloz(const std::vector<Call>& hovory) {
    for (const auto& c : hovory) {
      auto r = store->InsertCall(c);
      ASSERT_TRUE(r.has_value()) << r.error().text();
      ASSERT_TRUE(*r) << c.UniqueID;
    }
  }

  // Runs SQL straight on the store's connection.
  void SQL(const std::string& sql) {
    auto r = store->Pouzi([&](Spojenie& db) { return db.Skript(sql); });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }

  std::string Hodnota(const std::string& sql) {
    return store->Pouzi([&](Spojenie& db) -> std::string {
      auto p = db.Priprav(sql);
      if (!p) return "chyba: " + p.error().text();
      auto k = p->Krok();
      if (!k) return "chyba: " + k.error().text();
      return *k ? p->Text(0) : "<ziadny riadok>";
    });
  }

  bool VTransakcii() {
    return store->Pouzi([](Spojenie& db) { return sqlite3_get_autocommit(db.Handle()) == 0; });
  }

  // The unique IDs of a page, in its order.
  static std::vector<std::string> Idcka(const StranaHovorov& s) {
    std::vector<std::string> v;
    for (const auto& c : s.hodnota.hovory) v.push_back(c.UniqueID);
    return v;
  }

  DocasnyPriecinok dir;
  std::unique_ptr<Store> store;
};

}  // namespace brevlin::test
