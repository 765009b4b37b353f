#pragma once
// Where the legs of one call become one row: the score that picks the leg
// standing for the call, as the statements' SQL and as the passes over legs
// work it out, and the rule that keeps the first leg of the highest score.
// The one grouping statement (dotazy::SqlStranySkupin), the page's walk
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

// The score of a leg whose values the pass cannot add up itself, from
// SQLite by its row id (the same expression over the same row); the
// statement is prepared once per pass in `prikaz`.
Vysledok<std::optional<std::int64_t>> SkoreNohyZDatabazy(Spojenie& db, std::optional<Prikaz>& prikaz, std::int64_t id);

// Which leg of a call stands for it, as the one grouping statement picks
// it: it reads a call's legs in the order of the index it walks and keeps
// the first leg of the highest score, as MAX keeps the bare columns; while
// no leg read has a score (a start SQLite cannot read), each leg in turn
// takes the place. Whether the leg just read takes the place of the one
// kept: `maKeptu`/`maNova` whether each has a score, `porovnanie` the new
// score against the kept one (negative, 0, positive) when both have.
// `odKonca`: the legs come in the reverse of the statement's order, where
// the last of equal scores read is the statement's first, and a leg
// without a score never follows one read before it.
inline bool NahradiZastupcu(bool maKeptu, bool maNova, int porovnanie, bool odKonca = false) {
  if (odKonca) return maNova && (!maKeptu || porovnanie >= 0);
  return !maKeptu || (maNova && porovnanie > 0);
}
// The same for scores that are whole numbers.
inline bool NahradiZastupcu(const std::optional<std::int64_t>& kept, const std::optional<std::int64_t>& nova) {
  return NahradiZastupcu(kept.has_value(), nova.has_value(), kept && nova ? (*nova > *kept) - (*nova < *kept) : 0);
}

}  // namespace brevlin
