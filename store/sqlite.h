#pragma once
// A thin layer over SQLite: one connection, prepared statements with bound
// values, and column readers for which a NULL cell is an empty text or 0.
// No SQLite type leaks into the rest of the program except through
// Spojenie::Handle(), kept for the rare case that needs the raw handle.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brevlin {

// A value bound to a placeholder: NULL, an integer, a real or a text.
using HodnotaDB = std::variant<std::monostate, std::int64_t, double, std::string>;

// A time as a bindable value: NULL for the zero time, else database time text.
HodnotaDB HodnotaCasu(const Cas& c);

// One prepared statement. Moving it moves the ownership; the destructor
// finalizes it.
class Prikaz {
public:
  Prikaz() = default;
  Prikaz(Prikaz&& o) noexcept;
  Prikaz& operator=(Prikaz&& o) noexcept;
  Prikaz(const Prikaz&) = delete;
  Prikaz& operator=(const Prikaz&) = delete;
  ~Prikaz();

  // Binds value i (from 1) or all values from the first placeholder.
  [[nodiscard]] Hotovo Naviaz(int i, const HodnotaDB& v);
  [[nodiscard]] Hotovo NaviazVsetky(const std::vector<HodnotaDB>& hodnoty);
  // Binds a text without copying it: it must stay unchanged until the
  // statement has run and been reset. For the paths that run per call.
  [[nodiscard]] Hotovo NaviazOdkaz(int i, std::string_view s);
  [[nodiscard]] Hotovo NaviazCislo(int i, std::int64_t n);
  [[nodiscard]] Hotovo NaviazRealne(int i, double d);
  // Binds these values from the first placeholder on, texts without
  // copies as NaviazOdkaz does: a whole row at once for the paths that run
  // per call.
  using Odkaz = std::variant<std::string_view, std::int64_t, double>;
  [[nodiscard]] Hotovo NaviazOdkazy(std::initializer_list<Odkaz> hodnoty);

  // One step: true when a row is ready, false when the statement is done.
  [[nodiscard]] Vysledok<bool> Krok();
  // Steps until the statement is done (for statements without rows).
  [[nodiscard]] Hotovo Vykonaj();
  // Ready for another run; bound values are cleared.
  void Reset();

  // Column readers of the current row (from 0). NULL reads as "" or 0.
  std::string Text(int stlpec) const;
  std::optional<std::string> TextAleboNull(int stlpec) const;
  // The text without a copy, valid until the next step or reset.
  std::string_view Pohlad(int stlpec) const;
  std::int64_t Cislo(int stlpec) const;
  double Realne(int stlpec) const;
  bool JeNull(int stlpec) const;
  // The column's SQLite type (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
  // SQLITE_BLOB or SQLITE_NULL); ask before reading the column, as a
  // reader may convert its value.
  int Typ(int stlpec) const;
  int PocetStlpcov() const;

private:
  friend class Spojenie;
  Prikaz(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  Chyba ChybaDB(std::string_view co) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

// One open database connection. Not thread-safe by itself: the Store puts
// it behind its mutex, and code handed a Spojenie runs under that mutex.
class Spojenie {
public:
  Spojenie() = default;
  explicit Spojenie(sqlite3* db) : db_(db) {}

  [[nodiscard]] Vysledok<Prikaz> Priprav(std::string_view sql);
  // The statement kept in `p`, prepared at its first use and reset for
  // another run: for a statement that one read or batch runs many times.
  [[nodiscard]] Vysledok<Prikaz*> PripravRaz(std::optional<Prikaz>& p, std::string_view sql);
  // Runs a script of statements without values (schema, BEGIN, COMMIT).
  [[nodiscard]] Hotovo Skript(const std::string& sql);
  // Prepares, binds and runs one statement without rows; returns the number
  // of rows it changed.
  [[nodiscard]] Vysledok<std::int64_t> Vykonaj(std::string_view sql, const std::vector<HodnotaDB>& hodnoty = {});
  // Prepares, binds and runs a statement that answers one number: the first
  // column of its first row, 0 when it gives no row. A statement that
  // only reads stays prepared for the next run of the same text (the
  // page's totals ask the same few at every request; a statement that
  // writes is prepared every time, so that the store's write guard sees it).
  [[nodiscard]] Vysledok<std::int64_t> Cislo(std::string_view sql, const std::vector<HodnotaDB>& hodnoty = {});
  // Finalizes the statements Cislo keeps; before the connection is closed.
  void ZabudniPrikazy() { drzane_.reset(); }
  std::int64_t Zmenene() const;
  std::int64_t PoslednyRowid() const;
  // Whether the file's triggers run for this connection's statements (the
  // connection's TEMP triggers always do). A change makes SQLite prepare
  // each statement of the connection anew before its next run; a statement
  // in the middle of its rows runs on as it was prepared.
  void SpustaceSuboru(bool zapnute);
  // Runs `praca` inside BEGIN ... COMMIT. An error of `praca` or of the
  // COMMIT rolls the transaction back, so the connection is never left
  // inside an open transaction.
  template <class F> [[nodiscard]] Hotovo Transakcia(F&& praca);

  sqlite3* Handle() const { return db_; }
  Chyba ChybaDB(std::string_view co) const;

private:
  void Rollback();
  sqlite3* db_ = nullptr;
  // Cislo's statements, by their text; shared by the copies of the
  // connection, finalized with the last of them.
  struct DrzanePrikazy;
  std::shared_ptr<DrzanePrikazy> drzane_;
};

template <class F> [[nodiscard]] Hotovo Spojenie::Transakcia(F&& praca) {
  if (auto r = Skript("BEGIN IMMEDIATE"); !r) return r;
  Hotovo h = praca();
  if (!h) {
    Rollback();
    return h;
  }
  if (auto r = Skript("COMMIT"); !r) {
    Rollback();
    return r;
  }
  return {};
}

}  // namespace brevlin
