#pragma once
// The grouped page of the call list walked newest first through the
// start-time index, which costs as much as the page, not as the range.

#include <cstdint>
#include <string>

#include "store/store.h"

namespace brevlin {

// A grouped page built newest first: the slice [offset, offset + limit) of
// the list that the one grouping statement gives for `cely`, walked over
// the range of `f` (its condition `pod`). `hranica` and `poHodinach` as
// PrechodStrany takes them; an error goes into `s`.
void StranaPostupne(Spojenie& db, const CallFilter& f, const Podmienka& pod, const CallFilter& cely,
                    const std::string& hranica, bool poHodinach, std::int64_t limit, std::int64_t offset,
                    StranaHovorov& s);

}  // namespace brevlin
