#pragma once
// Per-hour money totals of the calls table, kept beside the per-hour counts
// (store/suhrny.h) in the transaction of every write to calls, so that the
// cost of a month's calls costs a look at its hours, not a read of its legs.
//
// `calls_ceny` holds, for every UTC hour and deleted state, the legs, the
// sum of their cost in whole ten-thousandths (as the allocation adds a
// call's cost: a stored price carries four decimals), and the legs whose
// cost is not a whole number of ten-thousandths or not a number at all.
// Added as a call's legs together, such costs could round to another sum
// than leg by leg, so a range with any of them is not answered from here.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/chyba.h"
#include "store/sqlite.h"

namespace brevlin::suhrny {

// Creates the table where missing.
[[nodiscard]] Hotovo VytvorCeny(Spojenie& db);
// An empty table beside stored calls (a file of an earlier version) counted
// from the calls, in a transaction of its own; so is the table of a file
// whose update trigger did not list changes of cost (the trigger is made
// anew in the same transaction).
[[nodiscard]] Hotovo DoplnCeny(Spojenie& db);
// The rows of the legs that `kde` selects (a condition on the alias c of
// calls, after its source) counted anew: the statement to run after those
// rows were deleted. Its first value, if any, is the hour.
std::string SqlPrepoctuCien(const std::string& kde);
// Whether the table counts every leg of calls.
[[nodiscard]] Vysledok<bool> SuhlasiaCeny(Spojenie& db);

// The ten-thousandths one leg adds and whether its cost is whole in them,
// as the statement above counts it.
struct CenaNohy {
  std::int64_t desatinotisiciny = 0;
  bool cela = true;
};
CenaNohy CenaZNohy(double cost);

// The rows one insert batch adds (new legs are not deleted).
class CenyDavky {
public:
  void Pridaj(std::string_view hodina, double cost);
  [[nodiscard]] Hotovo Zapis(Spojenie& db);

private:
  struct Riadok {
    std::int64_t nohy = 0, cena = 0, necele = 0;
  };
  std::map<std::string, Riadok, std::less<>> hodiny_;
};

// The sum of the cost of the legs not deleted over the whole hours
// [od, po) (hour texts, "2026-03-31T08"), in ten-thousandths; none when a
// leg of them is not whole in ten-thousandths or some leg's start is not a
// database time text.
[[nodiscard]] Vysledok<std::optional<std::int64_t>> SucetCien(Spojenie& db, const std::string& od,
                                                              const std::string& po);

}  // namespace brevlin::suhrny
