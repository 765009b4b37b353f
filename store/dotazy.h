#pragma once
// The statements behind QueryCalls and the edits, built from a CallFilter.
// Kept apart from the store so that the query-plan test and the benchmark
// run exactly what the store runs.

#include <cstdint>
#include <optional>
#include <string>

#include "store/sqlite.h"
#include "store/store.h"

namespace brevlin::dotazy {

// Up to this many groups (Offset + Limit) a grouped page is built by walking
// the start-time index newest first and fetching each linked call by its
// identifier, which costs as much as the page. A larger read (an export, a
// report) groups the whole range in one statement instead.
inline constexpr std::int64_t kPrahPostupnehoSkupenia = 2000;

inline constexpr std::int64_t kPredvolenyLimit = 200;

// The export holds the selection of a range of up to this many legs in
// memory, grouped in a pass of its own (about 90 bytes a call while it
// groups, 40 after); a larger range is grouped by the one statement, whose
// sort SQLite spills to disk, into a table of the temporary database, read
// back a piece at a time. Not a constant, so that a test can make it small.
inline std::int64_t najviacNohVypisu = 1000000;

// The table with the index the filter's statements must use. A range of
// time goes through the start-time index even when other conditions look
// more selective to the planner: without statistics SQLite takes
// "deleted_at IS NULL" for a selective equality on idx_calls_deleted and
// reads nearly the whole table. One extension goes through its own range of
// the extension index (extension, then start time), so that its page walks
// only its own legs. A list of ids uses the row ids themselves, the legs of
// one call the linked-ID index.
std::string Zdroj(const CallFilter& f);
// The FROM of a page's statements: the search index's where the condition
// names it, else Zdroj. The order of their rows newest first.
std::string ZdrojP(const CallFilter& f, const Podmienka& p);
std::string Poradie(const Podmienka& p);

// The grouping key of a leg, as an SQL expression.
std::string KlucSkupiny(const CallFilter& f);
// The representative's score, as an SQL expression (store/skupenie.h).
std::string Skore();

// Ungrouped: the total and the page (values: the condition's, then limit and
// offset).
std::string SqlPoctu(const CallFilter& f, const Podmienka& p);
std::string SqlStrany(const CallFilter& f, const Podmienka& p);
// Grouped, in one statement each: the number of groups and the page of
// representatives (the single MAX aggregate over the score).
std::string SqlPoctuSkupin(const CallFilter& f, const Podmienka& p);
std::string SqlStranySkupin(const CallFilter& f, const Podmienka& p);
// Grouped, walked: the number of groups in one pass without sorting
// (through the store's own aggregate function, store/slovnik_textov.h),
// every matching leg newest first, and the matching legs of one linked
// call with their scores, in the order the one statement reads them
// (values: the condition's, then the linked ID).
std::string SqlRychlehoPoctuSkupin(const CallFilter& f, const Podmienka& p);
std::string SqlSkenu(const CallFilter& f, const Podmienka& p);
std::string SqlSkupiny(const CallFilter& f, const Podmienka& p);
// The condition for SqlSkupiny: the same filter, its lists of extensions
// written as comparisons (the statement runs once per call of a page).
Podmienka PodmienkaHovoru(const CallFilter& f);
// The filter's condition on its lists of extensions alone (" AND ...", or
// empty), and its values.
Podmienka PodmienkaKlapiek(const CallFilter& f);

// The columns of the walk and of the legs of one call (SqlSkenu,
// SqlSkupiny), which the rows of the page are later read by: their places,
// and the score after them (SqlSkupiny only).
inline constexpr const char* kStlpceSkenu =
    "id, start_time, direction, COALESCE(linked_id,''), ext, status, billsec, duration, cost";
enum StlpecSkenu : int {
  kSkenId,
  kSkenStart,
  kSkenSmer,
  kSkenLinked,
  kSkenExt,
  kSkenStav,
  kSkenHovor,
  kSkenTrvanie,
  kSkenCena,
  kSkenSkore
};

// The columns of one leg as the list reads them, and the reader of a row
// of them.
extern const char* const kStlpce;
Call CitajHovor(const Prikaz& r);
// The same into a call whose texts keep their memory for the new values.
void CitajHovor(const Prikaz& r, Call& c);

// The seconds of a start time text in the store's own form
// ("2026-03-10T09:00:00Z", a second in UTC), as strftime('%s') reads it;
// none for any other text.
std::optional<std::int64_t> SekundyVlastnehoTvaru(std::string_view t);

// The error of a read of calls, with what failed under it.
Chyba ChybaDotazu(const Chyba& c);

}  // namespace brevlin::dotazy
