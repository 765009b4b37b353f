#pragma once
// What the store holds, read beside the program through its own connection.
#include <sqlite3.h>

#include <string>
#include <vector>

namespace brevlin::test {

// One column of every stored call, in its order ("dst", "unique_id").
inline std::vector<std::string> UlozeneHodnoty(const std::string& db, const std::string& stlpec) {
  std::vector<std::string> v;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    std::string sql = "select " + stlpec + " from calls order by " + stlpec;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) v.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return v;
}

}  // namespace brevlin::test
