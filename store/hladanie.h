#pragma once
// The index of the call list's text search: every leg's src, dst and
// dst_name cut into trigrams (SQLite's FTS5 with its trigram tokenizer), so
// that a search reads the legs whose texts hold the searched characters
// instead of every leg of the range.
//
// The index only narrows: the search's own LIKE still decides every leg it
// names, so what the list shows is the LIKE's answer to the letter (its
// ASCII-only case folding, "%" and "_" as wildcards). The tokenizer folds
// more than LIKE does, never less, and an entry too many costs a lookup,
// never a wrong row.
//
// An entry's row id carries the leg's start second above its own row id,
// so that the index gives a range of time, newest first, in the order of
// the start-time index: ((seconds - 2000-01-01) << 31) + id. A leg whose
// start is not in the store's own form (or outside 2000 to 2136, or whose
// id is above 2^31 - 1) gets a negative entry instead, and a search that
// such a leg could answer reads the range as before.
//
// The store's own write paths keep the index in their transactions; the
// triggers of the file keep it for every other writer (they do not run for
// the store's own writes, store/zmeny_zvonku.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/chyba.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace brevlin::hladanie {

// Whether this SQLite has FTS5 (a build without it searches as before).
bool Dostupne();

// Makes the index for a file that has none, or anew for one whose triggers
// are missing (what was written without them is not known), with its
// triggers, in one transaction; the index of every leg (one-time work).
// False when this SQLite has no FTS5: the file's index triggers are then
// dropped, so that other writers keep working and the next open with FTS5
// makes the index anew.
[[nodiscard]] Vysledok<bool> Priprav(Spojenie& db);

// The entry's row id of a leg, as SQL over its start time text and its id.
std::string SqlKluca(const std::string& start, const std::string& id);
// The id of a leg from its entry's row id, as SQL.
std::string SqlIdKluca(const std::string& kluc);

// The entry's row id worked out here, the same number SqlKluca gives: for
// the import path, which runs its statement for every leg.
std::int64_t Kluc(std::string_view start, std::int64_t id);
// The statement that indexes one new leg (values: its entry's row id, src,
// dst, dst_name), for the import path.
std::string SqlPridaj();
// Runs that statement, prepared in `p`, for one new leg.
[[nodiscard]] Hotovo Indexuj(Prikaz& p, std::string_view start, std::int64_t id, const Call& c);
// After a leg the index could not take: drops the index's insert trigger in
// the writer's transaction, so that the next open makes the index anew.
// False: the connection's searches read the calls until then.
bool Zastaraj(Spojenie& db);
// The statement that removes from the index the legs `kde` selects (a
// condition over calls), run before a write deletes them or changes their
// texts; and the one that indexes them as they are after it.
std::string SqlOdober(const std::string& kde);
std::string SqlPridajZCalls(const std::string& kde);

// The index's query for a search text: every run of three characters of
// its parts between wildcards, all required. None when no part has three
// characters (or the text is not valid UTF-8): the index cannot narrow.
std::optional<std::string> Dotaz(std::string_view hladanie);

// Points the statements of a page of `f` at the index where it narrows a
// search (sets `p.zdroj` and `p.poradie`); leaves them as they are where it
// cannot answer the same rows.
[[nodiscard]] Hotovo PouziIndex(Spojenie& db, const CallFilter& f, Podmienka& p);

// The key of a search's total: every field of the filter but the page's.
std::string KlucPoctu(const CallFilter& f);

}  // namespace brevlin::hladanie
