#pragma once
// The legs in a store's file as another connection sees them, for tests and
// benchmarks that watch a store being written by someone else.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace brevlin::test {

// -1 when the file cannot be read.
inline std::int64_t HovorovVSubore(const std::string& db) {
  sqlite3* s = nullptr;
  std::int64_t n = -1;
  if (sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(s, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s, "SELECT COUNT(*) FROM calls", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(s);
  return n;
}

}  // namespace brevlin::test
