#pragma once
// Changes to the calls table by other writers, so that the kept per-hour
// totals (store/suhrny.h) follow them.

#include "base/chyba.h"
#include "store/sqlite.h"

namespace brevlin::suhrny {

// Writes to calls by anything but a store's own write paths (another
// process, the sqlite3 shell, a statement run on the store's connection)
// are listed by triggers in `calls_zmenene`: the hour and the linked ID of
// every leg they insert, change or delete, in the writer's own
// transaction. The store counts those hours anew before it reads the
// totals, so that no writer can leave them stale, and at every start.
//
// The store's own write paths keep the totals themselves and switch the
// file's triggers off on their connection while they run (Store's
// VlastnyZapis), so that an import runs none of the triggers' work; every
// other connection runs them.
// Whether the file has the triggers (a file of an older version has not).
[[nodiscard]] Vysledok<bool> MaSpustace(Spojenie& db);
// False when the file's update trigger is of the earlier form, which did
// not list changes of a leg's cost alone (the money totals missed them).
[[nodiscard]] Vysledok<bool> SpustacSledujeCeny(Spojenie& db);
// Makes the triggers anew; what was written before them is not listed, so
// the caller counts everything anew in the same transaction.
[[nodiscard]] Hotovo VytvorSpustace(Spojenie& db);
// Whether the list names a change that the totals do not count yet.
[[nodiscard]] Vysledok<bool> ZmenyZvonku(Spojenie& db);
// The listed hours and linked calls counted anew and the list emptied.
[[nodiscard]] Hotovo PrepocitajZmenene(Spojenie& db);

}  // namespace brevlin::suhrny
