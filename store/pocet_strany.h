#pragma once
// The total of a call-list page and where a page deep in a range begins,
// counted through the kept per-hour totals (store/suhrny.h), so that they
// cost as much as the page's edges, not as much as the month.

#include <cstdint>
#include <optional>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/sqlite.h"
#include "store/store.h"
#include "store/suhrny.h"

namespace brevlin::suhrny {

// The total of QueryCalls through the kept tables; none when the filter is
// of a kind they cannot answer (a search, ids, one linked call, a range
// shorter than a whole hour, legs whose start is not a database time text).
// A filter whose extensions are those of a class is counted through the
// class rows of `triedy`.
[[nodiscard]] std::optional<Vysledok<std::int64_t>> RychlyPocet(Spojenie& db, const CallFilter& f,
                                                                const Triedy* triedy = nullptr);

// Where a page deep in a range can begin: an hour boundary `hranica` inside
// the range, with `nad` the rows (or groups) of the filter from it to the
// end of the range, at most `pred` (the rows the page skips) and as many as
// the kept totals allow. The page is then the page at offset `pred` - `nad`
// of the range cut at `hranica`, but for the linked calls with legs on both
// sides of it: each is counted in `nad`, and those whose representative
// lies before it are for the page to place. None when the totals cannot
// answer the filter or no boundary lies near the page.
struct HranicaStrany {
  Cas hranica;
  std::int64_t nad = 0;
};
[[nodiscard]] std::optional<Vysledok<HranicaStrany>> NajdiHranicuStrany(Spojenie& db, const CallFilter& f,
                                                                        std::int64_t pred,
                                                                        const Triedy* triedy = nullptr);

}  // namespace brevlin::suhrny
