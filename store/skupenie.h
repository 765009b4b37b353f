#pragma once
// Where the legs of one call become one row: the score that picks the leg
// standing for the call, as the statements' SQL and as the passes over legs
// work it out, and (store/skladanie_hovoru.h) the fold that keeps the first
// leg of the highest score and adds the sums in the order read. The one
// grouping statement (dotazy::SqlStranySkupin), the page's walk
// (store/prechod_strany.cpp), the export's selection (store/vypis.cpp) and
// the allocation's reads (store/citanie_rozuctovania.cpp) all pick by it.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/hovor.h"
#include "store/skladanie_hovoru.h"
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

// The score of a leg: the leg with the highest score stands for its call.
// A leg with an extension before one without, then an answered leg, then
// the longer conversation, then the later start. The one definition: the
// statements take it as SQL (SqlSkore), the passes over legs that put
// calls together worked out from the columns (SkoreNohy), and both give
// the same number for every leg whose values are of the types the store
// writes.
inline constexpr std::int64_t kSkoreKlapky = 100000000000000000;
inline constexpr std::int64_t kSkorePrijateho = 10000000000000000;
inline constexpr std::int64_t kSkoreSekundyHovoru = 10000000000;
// Billed seconds up to this many either way keep the sum within 64 bits.
inline constexpr std::int64_t kNajviacSekundSkore = 90'000'000;

// The score as an SQL expression over the columns of calls.
std::string SqlSkore();
// The statement that gives one leg's score by its row id (one value).
std::string SqlSkoreNohy();

// The score of a leg worked out here, where the values are of the types
// the store writes and the sum cannot leave 64 bits (SQLite would go on in
// floating point); none where only SQLite can tell.
inline std::optional<std::int64_t> SkoreNohy(const RiadokNohy& r, const ZaciatokNohy& z) {
  if (!z.sekundy) return std::nullopt;
  if ((r.typExt != SQLITE_TEXT && r.typExt != SQLITE_NULL) ||
      (r.typStavu != SQLITE_TEXT && r.typStavu != SQLITE_NULL) ||
      (r.typHovoru != SQLITE_INTEGER && r.typHovoru != SQLITE_NULL)) {
    return std::nullopt;
  }
  if (r.billsec > kNajviacSekundSkore || r.billsec < -kNajviacSekundSkore) return std::nullopt;
  return (r.ext.empty() ? 0 : kSkoreKlapky) + (r.stav == kPrijaty ? kSkorePrijateho : 0) +
         r.billsec * kSkoreSekundyHovoru + *z.sekundy;
}

// A score as a statement gives it in column `stlpec`: none for NULL (a
// start SQLite cannot read), a real once the sum has left 64 bits.
SkoreZastupcu SkoreZoStlpca(const Prikaz& p, int stlpec);

// The score of leg `r` (its row id among its values): worked out here where
// it can be (SkoreNohy), else SQLite's own for its row, by the statement
// prepared once per pass in `prikaz`.
Vysledok<SkoreZastupcu> SkoreZastupcuNohy(Spojenie& db, std::optional<Prikaz>& prikaz, const RiadokNohy& r,
                                          const ZaciatokNohy& z);

}  // namespace brevlin
