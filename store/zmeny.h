#pragma once
// Which days of calls have changed, so that an answer worked out from the
// calls of a range can be kept for as long as nothing in that range moves.
//
// The import path, which writes every few seconds, names the UTC day of
// each leg it stores (or fills in); every other write to `calls` (the bulk
// actions, the retention, a statement of another subsystem) counts as a
// change of every day, as does a commit by another connection to the same
// file (a second process), seen through SQLite's data version. The store
// calls Vsetko from its write guard, which sees each statement that writes
// `calls` as it is prepared.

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
  // A new connection: what changed before it is not known.
  void NoveSpojenie();
  // A leg with this start_time text was stored: its day, or every day for
  // a text not of the store's own form.
  void Zapisana(std::string_view start);
  // A stored leg of this hour ("2026-03-31T08") changed; "" for a leg
  // whose start is not of the store's form.
  void ZmenenaHodina(std::string_view hodina);
  // A write whose days are not known.
  void Vsetko() { vsetko_ = ++pocitadlo_; }

  // A mark of the calls that start in [od, po): it is the same as an
  // earlier one only when none of them changed in between. Taken before
  // the calls are read, a mark never vouches for a change it did not see.
  [[nodiscard]] Vysledok<std::uint64_t> Znacka(Spojenie& db, const Cas& od, const Cas& po);

private:
  void Den(std::string_view den);

  // Shared by every store of the process, so that two stores never give
  // the same mark.
  static inline std::atomic<std::uint64_t> pocitadlo_ = 0;
  // The last change of any day (unplaceable writes, other connections).
  std::uint64_t vsetko_ = 0;
  // The last change of each UTC day ("2026-03-31").
  std::map<std::string, std::uint64_t, std::less<>> dni_;
  // The day of the last leg: an import batch writes one day after another.
  std::map<std::string, std::uint64_t, std::less<>>::iterator posledny_ = dni_.end();
  std::optional<std::int64_t> verziaDat_;
};

}  // namespace brevlin
