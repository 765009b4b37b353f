#pragma once
// The cost of a whole month (its allocation's net, as the overview shows
// it) from the store's money totals where they can stand in for the calls.

#include <optional>

#include "base/chyba.h"
#include "billing/fakturacia.h"
#include "core/config.h"
#include "store/store.h"

namespace brevlin {

class ExtNameStore;

// The net (`Rozuctovanie::Zaklad`) of the month's calls grouped as the
// overview groups them, the same to the last ten-thousandth as the
// allocation of all its calls. Free minutes are spent call by call in
// order, so the calls are read from the month's start until every pool is
// spent (an hour, then four, sixteen...: a stretch that ends at an hour no
// linked call crosses); every later call costs its price, and their sum is
// the kept total of the rest. None when the totals cannot stand in: each
// call's cost rounded on its own, a month that does not begin and end on
// whole UTC hours.
[[nodiscard]] Vysledok<std::optional<double>> CenaMesiaca(Store& store, const Config& cfg, const ExtNameStore& names,
                                                          const ZuctovacieObdobie& o);

}  // namespace brevlin
