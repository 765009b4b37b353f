#pragma once
// Which leg stands for a call when the legs of one call become one row: a
// leg's score (dotazy::Skore() in the statements) worked out from its
// columns, and asked of SQLite where only SQLite can tell.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/hovor.h"
#include "store/sqlite.h"

namespace brevlin {

// A leg's start as casZDB reads it (without a copy of the text), in UTC, and
// the seconds that SQLite's strftime('%s') gives for it when its text is in
// the store's own form ("2026-03-10T09:00:00Z", a second in UTC).
struct ZaciatokNohy {
  Cas cas;
  std::optional<std::int64_t> sekundy;
};

// One leg as a grouping pass reads it, each column read once: the types first
// (a reader converts the value it reads), then the values. The texts are
// valid until the statement steps on. A NULL reads as "" or 0, as the
// call list's COALESCE gives it.
struct RiadokNohy {
  std::string_view ext, smer, dst, stav, trunk, linked, nazov;
  std::int64_t billsec = 0, id = 0;
  double cena = 0;
  bool sukromny = false;
  int typExt = SQLITE_NULL, typSmeru = SQLITE_NULL, typStavu = SQLITE_NULL, typHovoru = SQLITE_NULL,
      typLinked = SQLITE_NULL;
};

// dotazy::Skore() of a leg worked out here, where the values are of the
// types the store writes and the sum cannot leave 64 bits (SQLite would
// go on in floating point); none where only SQLite can tell.
inline std::optional<std::int64_t> SkoreNohy(const RiadokNohy& r, const ZaciatokNohy& z) {
  constexpr std::int64_t kNajviacSekund = 90'000'000;
  if (!z.sekundy) return std::nullopt;
  if ((r.typExt != SQLITE_TEXT && r.typExt != SQLITE_NULL) ||
      (r.typStavu != SQLITE_TEXT && r.typStavu != SQLITE_NULL) ||
      (r.typHovoru != SQLITE_INTEGER && r.typHovoru != SQLITE_NULL)) {
    return std::nullopt;
  }
  if (r.billsec > kNajviacSekund || r.billsec < -kNajviacSekund) return std::nullopt;
  return (r.ext.empty() ? 0 : 100000000000000000) + (r.stav == kPrijaty ? 10000000000000000 : 0) +
         r.billsec * 10000000000 + *z.sekundy;
}

// The score of a leg whose values the pass cannot add up itself, from
// SQLite by its row id (the same expression over the same row); the
// statement is prepared once per pass in `prikaz`.
Vysledok<std::optional<std::int64_t>> SkoreNohyZDatabazy(Spojenie& db, std::optional<Prikaz>& prikaz, std::int64_t id);

}  // namespace brevlin
