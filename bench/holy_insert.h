#pragma once
// The plain SQLite limit that the store's insert path is measured against.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/cas.h"
#include "meranie.h"
#include "store/store.h"

namespace brevlin::bench {

// Drops every trigger on calls from a store's file: the triggers that list
// other writers' changes, which the store's own writes skip, are no part of
// a plain importer's work.
inline void BezSpustacov(const std::filesystem::path& p) {
  sqlite3* db = nullptr;
  if (sqlite3_open(p.c_str(), &db) != SQLITE_OK) Zlyhaj("otvorenie " + p.string());
  std::vector<std::string> mena;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'calls'", -1, &st,
                     nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) mena.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const auto& m : mena) {
    if (sqlite3_exec(db, ("DROP TRIGGER \"" + m + "\"").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      Zlyhaj("drop trigger " + m + ": " + sqlite3_errmsg(db));
    }
  }
  sqlite3_close(db);
}

// The plain SQLite limit: one prepared INSERT of the same columns, one
// transaction, the store's own pragmas, none of the file's triggers (the
// store's own writes run none of them either).
inline double HolyInsert(const std::filesystem::path& p, const std::vector<Call>& hovory) {
  sqlite3* db = nullptr;
  if (sqlite3_open(p.c_str(), &db) != SQLITE_OK) Zlyhaj("otvorenie " + p.string());
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
  auto zac = Hodiny::now();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, "
                     "cost, dst_name, operator, trunk, linked_id, private) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &st, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  auto text = [&](int i, const std::string& s) {
    sqlite3_bind_text64(st, i, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
  };
  for (const Call& c : hovory) {
    std::string start = CasDB(c.Start);
    text(1, c.UniqueID);
    text(2, c.Ext);
    text(3, c.Src);
    text(4, c.Dst);
    text(5, c.Direction);
    text(6, start);
    sqlite3_bind_int64(st, 7, c.Duration);
    sqlite3_bind_int64(st, 8, c.BillSec);
    text(9, c.Status);
    sqlite3_bind_double(st, 10, c.Cost);
    text(11, c.DstName);
    text(12, c.Operator);
    text(13, c.Trunk);
    text(14, c.LinkedID);
    sqlite3_bind_int64(st, 15, c.Sukromny ? 1 : 0);
    if (sqlite3_step(st) != SQLITE_DONE) Zlyhaj(std::string("holy insert: ") + sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Zlyhaj("holy insert: commit");
  double ms = Ms(Hodiny::now() - zac);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ms;
}

}  // namespace brevlin::bench
