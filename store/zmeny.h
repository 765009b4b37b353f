#pragma once
// Which days of calls have changed: every row of `calls` that this
// connection inserts, changes or deletes marks the UTC day of its start
// (before and after the change), so that an answer worked out from the
// calls of a range can be kept for as long as nothing in that range moves.
//
// The rows are seen by temporary triggers, so every write counts, the
// store's own and any other statement on the connection alike; a commit by
// another connection to the same file (a second process) is seen through
// SQLite's data version and counts as a change of every day, as does a row
// whose start is not a time text of the store's own form.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/sqlite.h"

namespace brevlin {

class ZmenyHovorov {
public:
  // Registers the function the triggers call and makes the triggers on
  // `calls` (the table must exist). Again after every new connection.
  [[nodiscard]] Hotovo Sleduj(Spojenie& db);

  // A mark of the calls that start in [od, do): it is the same as an
  // earlier one only when none of them changed in between. Taken before
  // the calls are read, a mark never vouches for a change it did not see.
  [[nodiscard]] Vysledok<std::uint64_t> Znacka(Spojenie& db, const Cas& od, const Cas& po);

  // A leg with this start value was written (the trigger's function).
  void Zapisana(std::string_view den, bool vlastnyTvar);

private:
  void Vsetko() { vsetko_ = ++pocitadlo_; }

  // Shared by every store of the process, so that two stores never give
  // the same mark.
  static inline std::atomic<std::uint64_t> pocitadlo_ = 0;
  // The last change of any day (unplaceable rows, other connections).
  std::uint64_t vsetko_ = 0;
  // The last change of each UTC day ("2026-03-31").
  std::map<std::string, std::uint64_t, std::less<>> dni_;
  // The day of the last row: an import batch writes one day after another.
  std::map<std::string, std::uint64_t, std::less<>>::iterator posledny_ = dni_.end();
  std::optional<std::int64_t> verziaDat_;
};

}  // namespace brevlin
