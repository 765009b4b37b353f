#pragma once
// Another connection to a store's file, as another program (the sqlite3
// shell, a second process) has: its statements commit beside the store's
// own, and the tests read what the one plain statement answers through it.

#include <sqlite3.h>

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "store/sqlite.h"

namespace brevlin::test {

class IneSpojenie {
public:
  explicit IneSpojenie(const std::string& cesta) {
    EXPECT_EQ(sqlite3_open_v2(cesta.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~IneSpojenie() { sqlite3_close(db_); }
  IneSpojenie(const IneSpojenie&) = delete;
  IneSpojenie& operator=(const IneSpojenie&) = delete;

  void SQL(const std::string& sql) {
    char* chyba = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &chyba), SQLITE_OK)
        << sql << ": " << (chyba ? chyba : "");
    sqlite3_free(chyba);
  }

protected:
  // The statement with its arguments bound, for the caller to step and finalize.
  sqlite3_stmt* Priprav(const std::string& sql, const std::vector<HodnotaDB>& hodnoty) {
    sqlite3_stmt* p = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &p, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db_);
    for (std::size_t i = 0; i < hodnoty.size(); ++i) {
      const int n = static_cast<int>(i + 1);
      const HodnotaDB& h = hodnoty[i];
      if (const auto* t = std::get_if<std::string>(&h)) sqlite3_bind_text(p, n, t->c_str(), -1, SQLITE_TRANSIENT);
      if (const auto* c = std::get_if<std::int64_t>(&h)) sqlite3_bind_int64(p, n, *c);
      if (const auto* d = std::get_if<double>(&h)) sqlite3_bind_double(p, n, *d);
    }
    return p;
  }

  sqlite3* db_ = nullptr;
};

}  // namespace brevlin::test
